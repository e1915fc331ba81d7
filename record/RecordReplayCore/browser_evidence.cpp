#include "RecordReplayCore/browser_evidence.hpp"

#include "RecordReplayCore/event_json_parts.hpp"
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
    : BrowserPageFields(e), association(assoc) {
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
  event_json::writeButtonFields(v, m);
  return v;
}

Value toJson(const BrowserEvidence& e) {
  auto v = Value::object();
  event_json::writePageIdentity(v, e);
  event_json::writePagePlace(v, e);
  v.set("association", rawValue(e.association));
  event_json::writePageDetails(v, e);
  return v;
}

template <>
base::Result<BrowserAssociation> fromJson<BrowserAssociation>(const Json& json) {
  return event_json::decodeRawValue(json, browserAssociationFromRaw, "browser association");
}

template <>
base::Result<BrowserMouseEvidence> fromJson<BrowserMouseEvidence>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserMouseEvidence m;
  event_json::readButtonFields(r, m);
  if (!r.ok()) return r.failure();
  return m;
}

template <>
base::Result<BrowserEvidence> fromJson<BrowserEvidence>(const Json& json) {
  base::json::ObjectReader r(json);
  BrowserEvidence e;
  event_json::readPageIdentity(r, e);
  event_json::readPagePlace(r, e);
  e.association = r.req("association", fromJson<BrowserAssociation>, BrowserAssociation::unmatched);
  event_json::readPageDetails(r, e);
  if (!r.ok()) return r.failure();
  return e;
}

}  // namespace rr
