#include "RecordReplayCore/recorded_event.hpp"

#include <utility>

#include "RecordReplayCore/event_json_parts.hpp"
#include "base/json_read.hpp"
#include "base/unicode_text.hpp"

namespace rr {

bool textListEqual(const std::optional<std::vector<std::string>>& a,
                   const std::optional<std::vector<std::string>>& b) {
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (!base::canonicallyEqual((*a)[i], (*b)[i])) return false;
  return true;
}

bool operator==(const RecordedEvent& a, const RecordedEvent& b) {
  using base::optionalTextEqual;
  return a.id == b.id && a.timestampMs == b.timestampMs && a.kind == b.kind && a.source == b.source &&
         a.target == b.target && a.capturedTarget == b.capturedTarget && a.app == b.app && a.window == b.window &&
         optionalTextEqual(a.value, b.value) && optionalTextEqual(a.key, b.key) && optionalTextEqual(a.url, b.url) &&
         a.x == b.x && a.y == b.y && a.ax == b.ax && optionalTextEqual(a.mouseButton, b.mouseButton) &&
         a.clickCount == b.clickCount && textListEqual(a.keyboardModifiers, b.keyboardModifiers) &&
         a.noise == b.noise && a.surface == b.surface && a.secureInput == b.secureInput &&
         textListEqual(a.mouseModifiers, b.mouseModifiers) && a.dragDestination == b.dragDestination &&
         textListEqual(a.selectedItems, b.selectedItems) && a.selectedRange == b.selectedRange &&
         a.pointerOffset == b.pointerOffset && a.browser == b.browser;
}

using base::json::Value;

Value toJson(const DragEndpoint& d) { return event_json::endpointToJson(d); }

Value toJson(const RecordedEvent& e) {
  auto v = Value::object();
  v.set("id", e.id.text()).set("timestampMs", e.timestampMs).set("kind", rawValue(e.kind)).set("source", rawValue(e.source));
  if (e.target) v.set("target", toJson(*e.target));
  if (e.capturedTarget) v.set("capturedTarget", toJson(*e.capturedTarget));
  if (e.app) v.set("app", toJson(*e.app));
  if (e.window) v.set("window", toJson(*e.window));
  v.setOpt("value", e.value).setOpt("key", e.key).setOpt("url", e.url).setOpt("x", e.x).setOpt("y", e.y);
  if (e.ax) v.set("ax", toJson(*e.ax));
  v.setOpt("mouseButton", e.mouseButton).setOpt("clickCount", e.clickCount);
  if (e.keyboardModifiers) v.set("keyboardModifiers", Value::stringArray(*e.keyboardModifiers));
  v.set("noise", e.noise);
  if (e.surface) v.set("surface", rawValue(*e.surface));
  v.setOpt("secureInput", e.secureInput);
  if (e.mouseModifiers) v.set("mouseModifiers", Value::stringArray(*e.mouseModifiers));
  if (e.dragDestination) v.set("dragDestination", toJson(*e.dragDestination));
  if (e.selectedItems) v.set("selectedItems", Value::stringArray(*e.selectedItems));
  if (e.selectedRange) v.set("selectedRange", toJson(*e.selectedRange));
  if (e.pointerOffset) v.set("pointerOffset", toJson(*e.pointerOffset));
  if (e.browser) v.set("browser", toJson(*e.browser));
  return v;
}

template <>
base::Result<DragEndpoint> fromJson<DragEndpoint>(const Json& json) {
  return event_json::endpointFromJson<DragEndpoint>(json);
}

template <>
base::Result<RecordedEvent> fromJson<RecordedEvent>(const Json& json) {
  base::json::ObjectReader r(json);
  RecordedEvent e;
  e.id = r.req("id", event_json::decodeUuid, base::Uuid{});
  e.timestampMs = r.reqInt("timestampMs");
  e.kind = r.req("kind", fromJson<EventKind>, EventKind::mouseClick);
  e.source = r.req("source", fromJson<EventSource>, EventSource::unknown);
  e.target = r.optObject("target", fromJson<TargetIdentity>);
  e.capturedTarget = r.optObject("capturedTarget", fromJson<TargetIdentity>);
  e.app = r.optObject("app", fromJson<EventApp>);
  e.window = r.optObject("window", fromJson<EventWindow>);
  e.value = r.optString("value");
  e.key = r.optString("key");
  e.url = r.optString("url");
  e.x = r.optDouble("x");
  e.y = r.optDouble("y");
  e.ax = r.optObject("ax", fromJson<AXPayload>);
  e.mouseButton = r.optString("mouseButton");
  e.clickCount = r.optInt("clickCount");
  e.keyboardModifiers = r.optStringArray("keyboardModifiers");
  e.noise = r.reqBool("noise");
  e.surface = r.optObject("surface", fromJson<EventSurface>);
  e.secureInput = r.optBool("secureInput");
  e.mouseModifiers = r.optStringArray("mouseModifiers");
  e.dragDestination = r.optObject("dragDestination", fromJson<DragEndpoint>);
  e.selectedItems = r.optStringArray("selectedItems");
  e.selectedRange = r.optObject("selectedRange", fromJson<TextRange>);
  e.pointerOffset = r.optObject("pointerOffset", fromJson<PointerOffset>);
  e.browser = r.optObject("browser", fromJson<BrowserEvidence>);
  if (!r.ok()) return r.failure();
  return e;
}

RecordedEvent newEvent(EventKind kind, EventSource source, int64_t timestampMs) {
  RecordedEvent e;
  e.id = base::Uuid::random();
  e.timestampMs = timestampMs;
  e.kind = kind;
  e.source = source;
  return e;
}

RecordedEvent diagnosticEvent(EventSource source, std::string code, std::string message, int64_t timestampMs) {
  auto e = newEvent(EventKind::debugError, source, timestampMs);
  e.key = std::move(code);
  e.value = std::move(message);
  return e;
}

base::Result<std::string> encodePlainEvent(const RecordedEvent& event, bool sortKeys) {
  base::json::WriteOptions options;
  options.sortKeys = sortKeys;
  return base::json::write(toJson(event), options);
}

base::Result<RecordedEvent> decodePlainEvent(std::string_view jsonText) {
  auto doc = base::json::parse(jsonText);
  if (!doc) return doc.failure();
  return fromJson<RecordedEvent>(*doc);
}

}  // namespace rr
