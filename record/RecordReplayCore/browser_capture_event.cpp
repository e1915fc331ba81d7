#include "RecordReplayCore/browser_capture_event.hpp"

#include <array>

#include "base/json_read.hpp"

namespace rr {

namespace {
constexpr std::array<std::string_view, 7> kKindRaw = {"click", "input", "key", "navigation", "scroll", "context", "gap"};
}

std::string_view rawValue(BrowserCaptureKind kind) { return kKindRaw[static_cast<size_t>(kind)]; }

std::optional<BrowserCaptureKind> browserCaptureKindFromRaw(std::string_view raw) {
  for (size_t i = 0; i < kKindRaw.size(); ++i)
    if (kKindRaw[i] == raw) return static_cast<BrowserCaptureKind>(i);
  return std::nullopt;
}

bool operator==(const BrowserCaptureEvent& a, const BrowserCaptureEvent& b) {
  return a.protocolVersion == b.protocolVersion && a.captureId == b.captureId && a.producerEpoch == b.producerEpoch &&
         a.id == b.id && a.sequence == b.sequence && a.timestampMs == b.timestampMs &&
         a.receivedAt() == b.receivedAt() && a.kind == b.kind && a.browserInstanceId == b.browserInstanceId &&
         a.browserProduct == b.browserProduct && a.windowId == b.windowId && a.tabId == b.tabId &&
         a.frameId == b.frameId && a.documentId == b.documentId && a.url == b.url && a.title == b.title &&
         a.activeTab == b.activeTab && a.focusedWindow == b.focusedWindow && a.visibility == b.visibility &&
         a.isTrusted == b.isTrusted && a.incognito == b.incognito && a.windowBounds == b.windowBounds &&
         a.target == b.target && a.mouse == b.mouse && a.input == b.input && a.key == b.key &&
         a.scroll == b.scroll && a.dom == b.dom && a.reason == b.reason;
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
  v.setOpt("button", m.button).setOpt("clickCount", m.clickCount);
  if (m.modifiers) v.set("modifiers", Value::stringArray(*m.modifiers));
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
  v.set("protocolVersion", e.protocolVersion)
      .set("captureId", e.captureId)
      .set("producerEpoch", e.producerEpoch)
      .set("id", e.id)
      .set("sequence", e.sequence)
      .set("timestampMs", e.timestampMs)
      .set("receivedAtMs", e.receivedAt())
      .set("kind", rawValue(e.kind))
      .set("browserInstanceId", e.browserInstanceId)
      .set("browserProduct", e.browserProduct)
      .set("windowId", e.windowId)
      .set("tabId", e.tabId)
      .set("frameId", e.frameId)
      .set("documentId", e.documentId)
      .set("url", e.url)
      .setOpt("title", e.title)
      .set("activeTab", e.activeTab)
      .set("focusedWindow", e.focusedWindow)
      .set("visibility", e.visibility)
      .set("isTrusted", e.isTrusted)
      .set("incognito", e.incognito);
  if (e.windowBounds) v.set("windowBounds", toJson(*e.windowBounds));
  if (e.target) v.set("target", toJson(*e.target));
  if (e.mouse) v.set("mouse", toJson(*e.mouse));
  if (e.input) v.set("input", toJson(*e.input));
  v.setOpt("key", e.key);
  if (e.scroll) v.set("scroll", toJson(*e.scroll));
  if (e.dom) v.set("dom", toJson(*e.dom));
  v.setOpt("reason", e.reason);
  return v;
}

template <>
base::Result<BrowserCaptureKind> fromJson<BrowserCaptureKind>(const Json& json) {
  auto s = base::json::asString(json);
  if (!s) return s.failure();
  auto k = browserCaptureKindFromRaw(*s);
  if (!k) return base::fail("unknown browser event kind \"" + *s + "\"");
  return *k;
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
  m.button = r.optString("button");
  m.clickCount = r.optInt("clickCount");
  m.modifiers = r.optStringArray("modifiers");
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
  e.captureId = r.reqString("captureId");
  e.producerEpoch = r.reqString("producerEpoch");
  e.id = r.reqString("id");
  e.sequence = r.reqInt("sequence");
  e.timestampMs = r.reqInt("timestampMs");
  e.receivedAtMs = r.reqInt("receivedAtMs");
  e.kind = r.req("kind", fromJson<BrowserCaptureKind>, BrowserCaptureKind::click);
  e.browserInstanceId = r.reqString("browserInstanceId");
  e.browserProduct = r.reqString("browserProduct");
  e.windowId = r.reqInt("windowId");
  e.tabId = r.reqInt("tabId");
  e.frameId = r.reqInt("frameId");
  e.documentId = r.reqString("documentId");
  e.url = r.reqString("url");
  e.title = r.optString("title");
  e.activeTab = r.reqBool("activeTab");
  e.focusedWindow = r.reqBool("focusedWindow");
  e.visibility = r.reqString("visibility");
  e.isTrusted = r.reqBool("isTrusted");
  e.incognito = r.reqBool("incognito");
  e.windowBounds = r.optObject("windowBounds", fromJson<BrowserWindowBounds>);
  e.target = r.optObject("target", fromJson<BrowserTarget>);
  e.mouse = r.optObject("mouse", fromJson<BrowserMouse>);
  e.input = r.optObject("input", fromJson<BrowserInput>);
  e.key = r.optString("key");
  e.scroll = r.optObject("scroll", fromJson<BrowserScroll>);
  e.dom = r.optObject("dom", fromJson<BrowserDOMContext>);
  e.reason = r.optString("reason");
  if (!r.ok()) return r.failure();
  return e;
}

base::Result<BrowserCaptureEvent> decodeBrowserCaptureEvent(std::string_view jsonText) {
  auto doc = base::json::parse(jsonText);
  if (!doc) return doc.failure();
  return fromJson<BrowserCaptureEvent>(*doc);
}

}  // namespace rr
