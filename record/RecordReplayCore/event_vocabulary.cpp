#include "RecordReplayCore/event_vocabulary.hpp"

#include "RecordReplayCore/event_json_parts.hpp"
#include "RecordReplayCore/raw_value_table.hpp"
#include "base/json_read.hpp"
#include "base/unicode_text.hpp"

namespace rr {

namespace {

constexpr std::array<std::string_view, 17> kKindRaw = {
    "mouse.click",      "mouse.context_menu", "mouse.drag",     "mouse.double_click", "keyboard.text_input",
    "keyboard.submit",  "keyboard.shortcut",  "selection.changed", "window.changed",  "session.started",
    "session.ended",    "debug.error",        "browser.event",  "keyDown",            "keyUp",
    "navigate",         "mouseUp",
};

constexpr std::array<std::string_view, 5> kSourceRaw = {"accessibility", "eventTap", "application", "browser",
                                                        "unknown"};

}  // namespace

std::string_view rawValue(EventKind kind) { return kKindRaw[static_cast<size_t>(kind)]; }

std::optional<EventKind> eventKindFromRaw(std::string_view raw) {
  return raw_table::indexedValueOf<EventKind>(kKindRaw, raw);
}

std::string_view rawValue(EventSource source) { return kSourceRaw[static_cast<size_t>(source)]; }

std::optional<EventSource> eventSourceFromRaw(std::string_view raw) {
  return raw_table::indexedValueOf<EventSource>(kSourceRaw, raw);
}

bool operator==(const EventApp& a, const EventApp& b) {
  return base::optionalTextEqual(a.bundleIdentifier, b.bundleIdentifier) && base::optionalTextEqual(a.name, b.name);
}

bool operator==(const EventWindow& a, const EventWindow& b) {
  return base::optionalTextEqual(a.title, b.title) && base::optionalTextEqual(a.url, b.url);
}

bool operator==(const AXPayload& a, const AXPayload& b) {
  return base::canonicallyEqual(a.mode, b.mode) && base::canonicallyEqual(a.text, b.text);
}

base::json::Value toJson(EventKind kind) { return base::json::Value(rawValue(kind)); }
base::json::Value toJson(EventSource source) { return base::json::Value(rawValue(source)); }

base::json::Value toJson(const EventApp& app) {
  auto v = base::json::Value::object();
  v.setOpt("bundleIdentifier", app.bundleIdentifier).setOpt("name", app.name);
  return v;
}

base::json::Value toJson(const EventWindow& window) {
  auto v = base::json::Value::object();
  v.setOpt("title", window.title).setOpt("url", window.url);
  return v;
}

base::json::Value toJson(const TextRange& range) {
  auto v = base::json::Value::object();
  v.set("location", range.location).set("length", range.length);
  return v;
}

base::json::Value toJson(const AXPayload& payload) {
  auto v = base::json::Value::object();
  v.set("mode", payload.mode).set("text", payload.text);
  return v;
}

template <>
base::Result<EventKind> fromJson<EventKind>(const Json& json) {
  return event_json::decodeRawValue(json, eventKindFromRaw, "event kind");
}

template <>
base::Result<EventSource> fromJson<EventSource>(const Json& json) {
  return event_json::decodeRawValue(json, eventSourceFromRaw, "event source");
}

template <>
base::Result<EventApp> fromJson<EventApp>(const Json& json) {
  base::json::ObjectReader r(json);
  EventApp app{r.optString("bundleIdentifier"), r.optString("name")};
  if (!r.ok()) return r.failure();
  return app;
}

template <>
base::Result<EventWindow> fromJson<EventWindow>(const Json& json) {
  base::json::ObjectReader r(json);
  EventWindow window{r.optString("title"), r.optString("url")};
  if (!r.ok()) return r.failure();
  return window;
}

template <>
base::Result<TextRange> fromJson<TextRange>(const Json& json) {
  base::json::ObjectReader r(json);
  TextRange range;
  range.location = r.reqInt("location");
  range.length = r.reqInt("length");
  if (!r.ok()) return r.failure();
  return range;
}

template <>
base::Result<AXPayload> fromJson<AXPayload>(const Json& json) {
  base::json::ObjectReader r(json);
  AXPayload payload;
  payload.mode = r.reqString("mode");
  payload.text = r.reqString("text");
  if (!r.ok()) return r.failure();
  return payload;
}

}  // namespace rr
