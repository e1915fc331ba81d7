#include "RecordReplayCore/browser_evidence.hpp"

#include "base/json_read.hpp"

namespace rr {

std::string_view rawValue(BrowserAssociation a) {
  return a == BrowserAssociation::matchedSystem ? "matched-system" : "unmatched";
}

std::optional<BrowserAssociation> browserAssociationFromRaw(std::string_view raw) {
  if (raw == "matched-system") return BrowserAssociation::matchedSystem;
  if (raw == "unmatched") return BrowserAssociation::unmatched;
  return std::nullopt;
}

BrowserEvidence::BrowserEvidence(const BrowserCaptureEvent& e, BrowserAssociation assoc)
    : captureId(e.captureId),
      producerEpoch(e.producerEpoch),
      id(e.id),
      sequence(e.sequence),
      timestampMs(e.timestampMs),
      kind(e.kind),
      browserInstanceId(e.browserInstanceId),
      browserProduct(e.browserProduct),
      windowId(e.windowId),
      tabId(e.tabId),
      frameId(e.frameId),
      documentId(e.documentId),
      activeTab(e.activeTab),
      focusedWindow(e.focusedWindow),
      visibility(e.visibility),
      isTrusted(e.isTrusted),
      incognito(e.incognito),
      association(assoc) {
  if (e.kind == BrowserCaptureKind::gap) {
    reason = diagnosticCode(e.reason);
    return;
  }
  url = e.url;
  title = e.title;
  target = e.target;
  input = e.input;
  key = e.key;
  scroll = e.scroll;
  dom = e.dom;
  if (e.mouse) mouse = BrowserMouseEvidence{e.mouse->button, e.mouse->clickCount, e.mouse->modifiers};
}

std::string BrowserEvidence::diagnosticCode(const std::optional<std::string>& reason) {
  static const std::string kUnspecified = "unspecified_gap";
  if (!reason || reason->empty() || reason->size() > 80) return kUnspecified;
  for (char c : *reason) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return kUnspecified;  // any byte of a non-ASCII scalar fails here too
  }
  return *reason;
}

using base::json::Value;

Value toJson(BrowserAssociation a) { return Value(rawValue(a)); }

Value toJson(const BrowserMouseEvidence& m) {
  auto v = Value::object();
  v.setOpt("button", m.button).setOpt("clickCount", m.clickCount);
  if (m.modifiers) v.set("modifiers", Value::stringArray(*m.modifiers));
  return v;
}

Value toJson(const BrowserEvidence& e) {
  auto v = Value::object();
  v.set("captureId", e.captureId)
      .set("producerEpoch", e.producerEpoch)
      .set("id", e.id)
      .set("sequence", e.sequence)
      .set("timestampMs", e.timestampMs)
      .set("kind", rawValue(e.kind))
      .set("browserInstanceId", e.browserInstanceId)
      .set("browserProduct", e.browserProduct)
      .set("windowId", e.windowId)
      .set("tabId", e.tabId)
      .set("frameId", e.frameId)
      .set("documentId", e.documentId)
      .setOpt("url", e.url)
      .setOpt("title", e.title)
      .set("activeTab", e.activeTab)
      .set("focusedWindow", e.focusedWindow)
      .set("visibility", e.visibility)
      .set("isTrusted", e.isTrusted)
      .set("incognito", e.incognito)
      .set("association", rawValue(e.association));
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
base::Result<BrowserAssociation> fromJson<BrowserAssociation>(const Json& json) {
  auto s = base::json::asString(json);
  if (!s) return s.failure();
  auto a = browserAssociationFromRaw(*s);
  if (!a) return base::fail("unknown browser association \"" + *s + "\"");
  return *a;
}

template <>
base::Result<BrowserMouseEvidence> fromJson<BrowserMouseEvidence>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserMouseEvidence m{r.optString("button"), r.optInt("clickCount"), r.optStringArray("modifiers")};
  if (!r.ok()) return r.failure();
  return m;
}

template <>
base::Result<BrowserEvidence> fromJson<BrowserEvidence>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserEvidence e;
  e.captureId = r.reqString("captureId");
  e.producerEpoch = r.reqString("producerEpoch");
  e.id = r.reqString("id");
  e.sequence = r.reqInt("sequence");
  e.timestampMs = r.reqInt("timestampMs");
  e.kind = r.req("kind", fromJson<BrowserCaptureKind>, BrowserCaptureKind::click);
  e.browserInstanceId = r.reqString("browserInstanceId");
  e.browserProduct = r.reqString("browserProduct");
  e.windowId = r.reqInt("windowId");
  e.tabId = r.reqInt("tabId");
  e.frameId = r.reqInt("frameId");
  e.documentId = r.reqString("documentId");
  e.url = r.optString("url");
  e.title = r.optString("title");
  e.activeTab = r.reqBool("activeTab");
  e.focusedWindow = r.reqBool("focusedWindow");
  e.visibility = r.reqString("visibility");
  e.isTrusted = r.reqBool("isTrusted");
  e.incognito = r.reqBool("incognito");
  e.association = r.req("association", fromJson<BrowserAssociation>, BrowserAssociation::unmatched);
  e.target = r.optObject("target", fromJson<BrowserTarget>);
  e.mouse = r.optObject("mouse", fromJson<BrowserMouseEvidence>);
  e.input = r.optObject("input", fromJson<BrowserInput>);
  e.key = r.optString("key");
  e.scroll = r.optObject("scroll", fromJson<BrowserScroll>);
  e.dom = r.optObject("dom", fromJson<BrowserDOMContext>);
  e.reason = r.optString("reason");
  if (!r.ok()) return r.failure();
  return e;
}

}  // namespace rr
