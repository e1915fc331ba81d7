#include "RecordReplayCore/browser_capture_event.hpp"

#include <array>

#include "RecordReplayCore/event_json_parts.hpp"
#include "RecordReplayCore/raw_value_table.hpp"
#include "base/json_read.hpp"

namespace rr {

namespace {
constexpr std::array<std::string_view, 7> kKindRaw = {"click", "input", "key", "navigation", "scroll", "context", "gap"};
}

std::string_view rawValue(BrowserCaptureKind kind) { return kKindRaw[static_cast<size_t>(kind)]; }

std::optional<BrowserCaptureKind> browserCaptureKindFromRaw(std::string_view raw) {
  return raw_table::indexedValueOf<BrowserCaptureKind>(kKindRaw, raw);
}

bool operator==(const BrowserCaptureEvent& a, const BrowserCaptureEvent& b) {
  // An unset receivedAtMs equals its reading, timestampMs.
  return static_cast<const BrowserPageFields&>(a) == static_cast<const BrowserPageFields&>(b) &&
         a.protocolVersion == b.protocolVersion && a.receivedAt() == b.receivedAt() && a.url == b.url &&
         a.title == b.title && a.windowBounds == b.windowBounds && a.target == b.target && a.mouse == b.mouse &&
         a.input == b.input && a.key == b.key && a.scroll == b.scroll && a.dom == b.dom && a.reason == b.reason;
}

using base::json::Value;

Value toJson(BrowserCaptureKind kind) { return Value(rawValue(kind)); }

Value toJson(const BrowserWindowBounds& b) {
  auto v = Value::object();
  v.set("left", b.left).set("top", b.top).set("width", b.width).set("height", b.height);
  return v;
}

Value toJson(const BrowserTarget& t) {
  auto v = Value::object();
  v.setOpt("role", t.role).setOpt("name", t.name).setOpt("selector", t.selector).setOpt("placeholder", t.placeholder);
  return v;
}

Value toJson(const BrowserMouse& m) {
  auto v = Value::object();
  event_json::writeButtonFields(v, m);
  v.setOpt("clientX", m.clientX)
      .setOpt("clientY", m.clientY)
      .setOpt("screenX", m.screenX)
      .setOpt("screenY", m.screenY)
      .setOpt("coordinateSpace", m.coordinateSpace)
      .setOpt("viewportWidth", m.viewportWidth)
      .setOpt("viewportHeight", m.viewportHeight)
      .setOpt("devicePixelRatio", m.devicePixelRatio);
  return v;
}

Value toJson(const BrowserInput& i) {
  auto v = Value::object();
  v.set("valueMode", i.valueMode).setOpt("value", i.value).set("secureInput", i.secureInput).setOpt("inputType", i.inputType);
  return v;
}

Value toJson(const BrowserScroll& s) {
  auto v = Value::object();
  v.set("x", s.x).set("y", s.y);
  return v;
}

Value toJson(const BrowserDOMContext& d) {
  auto v = Value::object();
  v.set("format", d.format).set("text", d.text).set("truncated", d.truncated);
  return v;
}

Value toJson(const BrowserCaptureEvent& e) {
  auto v = Value::object();
  v.set("protocolVersion", e.protocolVersion);
  event_json::writePageIdentity(v, e);
  v.set("receivedAtMs", e.receivedAt());
  event_json::writePagePlace(v, e);
  if (e.windowBounds) v.set("windowBounds", toJson(*e.windowBounds));
  event_json::writePageDetails(v, e);
  return v;
}

template <>
base::Result<BrowserCaptureKind> fromJson<BrowserCaptureKind>(const Json& json) {
  return event_json::decodeRawValue(json, browserCaptureKindFromRaw, "browser event kind");
}

template <>
base::Result<BrowserWindowBounds> fromJson<BrowserWindowBounds>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserWindowBounds b;
  b.left = r.reqDouble("left");
  b.top = r.reqDouble("top");
  b.width = r.reqDouble("width");
  b.height = r.reqDouble("height");
  if (!r.ok()) return r.failure();
  return b;
}

template <>
base::Result<BrowserTarget> fromJson<BrowserTarget>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserTarget t{r.optString("role"), r.optString("name"), r.optString("selector"), r.optString("placeholder")};
  if (!r.ok()) return r.failure();
  return t;
}

template <>
base::Result<BrowserMouse> fromJson<BrowserMouse>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserMouse m;
  event_json::readButtonFields(r, m);
  m.clientX = r.optDouble("clientX");
  m.clientY = r.optDouble("clientY");
  m.screenX = r.optDouble("screenX");
  m.screenY = r.optDouble("screenY");
  m.coordinateSpace = r.optString("coordinateSpace");
  m.viewportWidth = r.optDouble("viewportWidth");
  m.viewportHeight = r.optDouble("viewportHeight");
  m.devicePixelRatio = r.optDouble("devicePixelRatio");
  if (!r.ok()) return r.failure();
  return m;
}

template <>
base::Result<BrowserInput> fromJson<BrowserInput>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserInput i;
  i.valueMode = r.reqString("valueMode");
  i.value = r.optString("value");
  i.secureInput = r.reqBool("secureInput");
  i.inputType = r.optString("inputType");
  if (!r.ok()) return r.failure();
  return i;
}

template <>
base::Result<BrowserScroll> fromJson<BrowserScroll>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserScroll s;
  s.x = r.reqDouble("x");
  s.y = r.reqDouble("y");
  if (!r.ok()) return r.failure();
  return s;
}

template <>
base::Result<BrowserDOMContext> fromJson<BrowserDOMContext>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserDOMContext d;
  d.format = r.reqString("format");
  d.text = r.reqString("text");
  d.truncated = r.reqBool("truncated");
  if (!r.ok()) return r.failure();
  return d;
}

template <>
base::Result<BrowserCaptureEvent> fromJson<BrowserCaptureEvent>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserCaptureEvent e;
  e.protocolVersion = r.reqInt("protocolVersion");
  event_json::readPageIdentity(r, e);
  e.receivedAtMs = r.reqInt("receivedAtMs");
  event_json::readPagePlace(r, e);
  e.windowBounds = r.optObject("windowBounds", fromJson<BrowserWindowBounds>);
  event_json::readPageDetails(r, e);
  if (!r.ok()) return r.failure();
  return e;
}

base::Result<BrowserCaptureEvent> decodeBrowserCaptureEvent(std::string_view jsonText) {
  auto doc = base::json::parse(jsonText);
  if (!doc) return doc.failure();
  return fromJson<BrowserCaptureEvent>(*doc);
}

}  // namespace rr
