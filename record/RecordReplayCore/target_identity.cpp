#include "RecordReplayCore/target_identity.hpp"

#include "base/json_read.hpp"
#include "base/number.hpp"
#include "base/unicode_text.hpp"

namespace rr {

bool operator==(const EventTarget& a, const EventTarget& b) {
  using base::optionalTextEqual;
  return optionalTextEqual(a.role, b.role) && optionalTextEqual(a.identifier, b.identifier) &&
         optionalTextEqual(a.subrole, b.subrole) && optionalTextEqual(a.description, b.description) &&
         optionalTextEqual(a.placeholder, b.placeholder);
}

bool operator==(const TargetIdentity& a, const TargetIdentity& b) {
  using base::optionalTextEqual;
  return a.pid == b.pid && a.windowID == b.windowID && a.axPath == b.axPath &&
         optionalTextEqual(a.identifier, b.identifier) && optionalTextEqual(a.role, b.role) &&
         optionalTextEqual(a.subrole, b.subrole) && optionalTextEqual(a.title, b.title) &&
         optionalTextEqual(a.placeholder, b.placeholder) && optionalTextEqual(a.webAreaURL, b.webAreaURL) &&
         a.frame == b.frame;
}

std::optional<std::string> TargetIdentity::fingerprint() const {
  if (pid && windowID && axPath) {
    std::string out = "ax:" + base::formatInt(*pid) + ":" + base::formatUInt(*windowID) + ":";
    for (size_t i = 0; i < axPath->size(); ++i) {
      if (i) out += '.';
      out += base::formatInt((*axPath)[i]);
    }
    return out;
  }
  if (identifier && !identifier->empty()) return "id:" + *identifier;
  std::string joined;
  bool any = false;
  for (const auto* part : {&role, &subrole, &title}) {
    if (!*part) continue;
    std::string t = base::trimWhiteSpace(**part);
    if (t.empty()) continue;
    if (any) joined += '|';
    joined += t;
    any = true;
  }
  if (!any) return std::nullopt;
  return "semantic:" + joined;
}

std::optional<EventTarget> TargetIdentity::persisted() const {
  if (!role || role->empty()) return std::nullopt;
  EventTarget t;
  t.role = role;
  t.identifier = identifier;
  t.subrole = subrole;
  if (title && !title->empty()) t.description = title;
  if (placeholder && !placeholder->empty()) t.placeholder = placeholder;
  return t;
}

base::json::Value toJson(const TargetIdentity& t) {
  using base::json::Value;
  Value v = Value::object();
  v.setOpt("pid", t.pid).setOpt("windowID", t.windowID);
  if (t.axPath) {
    Value path = Value::array();
    for (int64_t i : *t.axPath) path.push(Value(i));
    v.set("axPath", path);
  }
  v.setOpt("identifier", t.identifier)
      .setOpt("role", t.role)
      .setOpt("subrole", t.subrole)
      .setOpt("title", t.title)
      .setOpt("placeholder", t.placeholder)
      .setOpt("webAreaURL", t.webAreaURL);
  if (t.frame) {
    Value origin = Value::array().push(t.frame->x).push(t.frame->y);
    Value size = Value::array().push(t.frame->width).push(t.frame->height);
    v.set("frame", Value::array().push(origin).push(size));
  }
  return v;
}

base::json::Value toJson(const EventTarget& t) {
  auto v = base::json::Value::object();
  v.setOpt("role", t.role)
      .setOpt("identifier", t.identifier)
      .setOpt("subrole", t.subrole)
      .setOpt("description", t.description)
      .setOpt("placeholder", t.placeholder);
  return v;
}

namespace {

base::Result<Rect> decodeFrame(const Json& json) {
  auto pair = [](const Json& p, double& a, double& b) -> bool {
    if (!p.is_array() || p.size() != 2) return false;
    auto x = base::json::asDouble(p[0]);
    auto y = base::json::asDouble(p[1]);
    if (!x || !y) return false;
    a = *x;
    b = *y;
    return true;
  };
  Rect r;
  if (!json.is_array() || json.size() != 2 || !pair(json[0], r.x, r.y) || !pair(json[1], r.width, r.height))
    return base::fail("expected [[x, y], [width, height]]");
  return r;
}

}  // namespace

template <>
base::Result<TargetIdentity> fromJson<TargetIdentity>(const Json& json) {
  base::json::ObjectReader r(json);
  TargetIdentity t;
  t.pid = r.optInt32("pid");
  t.windowID = r.optUInt32("windowID");
  t.axPath = r.optIntArray("axPath");
  t.identifier = r.optString("identifier");
  t.role = r.optString("role");
  t.subrole = r.optString("subrole");
  t.title = r.optString("title");
  t.placeholder = r.optString("placeholder");
  t.webAreaURL = r.optString("webAreaURL");
  t.frame = r.opt("frame", decodeFrame);
  if (!r.ok()) return r.failure();
  return t;
}

template <>
base::Result<EventTarget> fromJson<EventTarget>(const Json& json) {
  base::json::ObjectReader r(json);
  EventTarget t;
  t.role = r.optString("role");
  t.identifier = r.optString("identifier");
  t.subrole = r.optString("subrole");
  t.description = r.optString("description");
  t.placeholder = r.optString("placeholder");
  if (!r.ok()) return r.failure();
  return t;
}

}  // namespace rr
