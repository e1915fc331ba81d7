#include "RecordReplayCore/persisted_event.hpp"

#include "RecordReplayCore/event_json_parts.hpp"
#include "base/json_read.hpp"
#include "base/number.hpp"

namespace rr {

using base::json::Value;

namespace {
Value strings(const std::vector<std::string>& v) { return Value::stringArray(v); }
}  // namespace

Value toJson(const PersistedDragEndpoint& d) { return event_json::endpointToJson(d); }

Value toJson(const PersistedMouse& m) {
  auto v = Value::object();
  event_json::writeButtonFields(v, m);
  if (m.target) v.set("target", toJson(*m.target));
  if (m.origin) v.set("origin", toJson(*m.origin));
  if (m.destination) v.set("destination", toJson(*m.destination));
  if (m.offset) v.set("offset", toJson(*m.offset));
  return v;
}

Value toJson(const PersistedKeyboard& k) {
  auto v = Value::object();
  v.setOpt("text", k.text).setOpt("keyEquivalent", k.keyEquivalent);
  if (k.modifiers) v.set("modifiers", strings(*k.modifiers));
  v.setOpt("secureInput", k.secureInput);
  if (k.target) v.set("target", toJson(*k.target));
  return v;
}

Value toJson(const PersistedSelection& s) {
  auto v = Value::object();
  v.setOpt("selectedText", s.selectedText);
  if (s.selectedRange) v.set("selectedRange", toJson(*s.selectedRange));
  if (s.selectedItems) v.set("selectedItems", strings(*s.selectedItems));
  if (s.target) v.set("target", toJson(*s.target));
  return v;
}

Value toJson(const PersistedDiagnostic& d) {
  auto v = Value::object();
  v.set("code", d.code).setOpt("message", d.message);
  return v;
}

Value toJson(const PersistedEvent& e) {
  auto v = Value::object();
  v.set("schemaVersion", e.schemaVersion).set("id", e.id.text()).set("timestamp", e.timestamp).set("kind", rawValue(e.kind));
  if (e.app) v.set("app", toJson(*e.app));
  if (e.window) v.set("window", toJson(*e.window));
  if (e.ax) v.set("ax", toJson(*e.ax));
  if (e.mouse) v.set("mouse", toJson(*e.mouse));
  if (e.keyboard) v.set("keyboard", toJson(*e.keyboard));
  if (e.selection) v.set("selection", toJson(*e.selection));
  if (e.diagnostic) v.set("diagnostic", toJson(*e.diagnostic));
  v.setOpt("noise", e.noise);
  if (e.surface) v.set("surface", rawValue(*e.surface));
  if (e.browser) v.set("browser", toJson(*e.browser));
  return v;
}

template <>
base::Result<PersistedDragEndpoint> fromJson<PersistedDragEndpoint>(const Json& json) {
  return event_json::endpointFromJson<PersistedDragEndpoint>(json);
}

template <>
base::Result<PersistedMouse> fromJson<PersistedMouse>(const Json& json) {
  base::json::ObjectReader r(json);
  PersistedMouse m;
  event_json::readButtonFields(r, m);
  m.target = r.optObject("target", fromJson<EventTarget>);
  m.origin = r.optObject("origin", fromJson<PersistedDragEndpoint>);
  m.destination = r.optObject("destination", fromJson<PersistedDragEndpoint>);
  m.offset = r.optObject("offset", fromJson<PointerOffset>);
  if (!r.ok()) return r.failure();
  return m;
}

template <>
base::Result<PersistedKeyboard> fromJson<PersistedKeyboard>(const Json& json) {
  base::json::ObjectReader r(json);
  PersistedKeyboard k;
  k.text = r.optString("text");
  k.keyEquivalent = r.optString("keyEquivalent");
  k.modifiers = r.optStringArray("modifiers");
  k.secureInput = r.optBool("secureInput");
  k.target = r.optObject("target", fromJson<EventTarget>);
  if (!r.ok()) return r.failure();
  return k;
}

template <>
base::Result<PersistedSelection> fromJson<PersistedSelection>(const Json& json) {
  base::json::ObjectReader r(json);
  PersistedSelection s;
  s.selectedText = r.optString("selectedText");
  s.selectedRange = r.optObject("selectedRange", fromJson<TextRange>);
  s.selectedItems = r.optStringArray("selectedItems");
  s.target = r.optObject("target", fromJson<EventTarget>);
  if (!r.ok()) return r.failure();
  return s;
}

template <>
base::Result<PersistedDiagnostic> fromJson<PersistedDiagnostic>(const Json& json) {
  base::json::ObjectReader r(json);
  PersistedDiagnostic d;
  d.code = r.reqString("code");
  d.message = r.optString("message");
  if (!r.ok()) return r.failure();
  return d;
}

template <>
base::Result<PersistedEvent> fromJson<PersistedEvent>(const Json& json) {
  base::json::ObjectReader r(json);
  PersistedEvent e;
  e.schemaVersion = r.reqInt("schemaVersion");
  if (!r.ok()) return r.failure();
  if (e.schemaVersion != 1 && e.schemaVersion != 2)
    return base::fail(std::string(kUnsupportedSchemaVersion) + base::formatInt(e.schemaVersion));
  e.id = r.req("id", event_json::decodeUuid, base::Uuid{});
  e.timestamp = r.reqString("timestamp");
  e.kind = r.req("kind", fromJson<EventKind>, EventKind::mouseClick);
  e.app = r.optObject("app", fromJson<EventApp>);
  e.window = r.optObject("window", fromJson<EventWindow>);
  e.ax = r.optObject("ax", fromJson<AXPayload>);
  e.mouse = r.optObject("mouse", fromJson<PersistedMouse>);
  e.keyboard = r.optObject("keyboard", fromJson<PersistedKeyboard>);
  e.selection = r.optObject("selection", fromJson<PersistedSelection>);
  e.diagnostic = r.optObject("diagnostic", fromJson<PersistedDiagnostic>);
  e.noise = r.optBool("noise");
  e.surface = r.optObject("surface", fromJson<EventSurface>);
  e.browser = r.optObject("browser", fromJson<BrowserEvidence>);
  if (!r.ok()) return r.failure();
  if (e.schemaVersion == 1 && (e.kind == EventKind::browserEvent || e.browser))
    return base::fail(std::string(kBrowserEvidenceRequiresSchema2));
  return e;
}

}  // namespace rr
