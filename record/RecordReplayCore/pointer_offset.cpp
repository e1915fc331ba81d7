#include "RecordReplayCore/pointer_offset.hpp"

#include <algorithm>
#include <cmath>

#include "RecordReplayCore/event_json_parts.hpp"
#include "base/json_read.hpp"
#include "base/number.hpp"
#include "base/unicode_text.hpp"

namespace rr {

std::string_view rawValue(PointerOffset::Anchor anchor) {
  return anchor == PointerOffset::Anchor::target ? "target" : "window";
}

std::optional<PointerOffset::Anchor> anchorFromRaw(std::string_view raw) {
  if (raw == "target") return PointerOffset::Anchor::target;
  if (raw == "window") return PointerOffset::Anchor::window;
  return std::nullopt;
}

bool PointerOffset::isContainerRole(std::string_view role) {
  return role == "AXWindow" || role == "AXWebArea" || role == "AXScrollArea" || role == "AXLayoutArea" ||
         role == "AXUnknown";
}

bool PointerOffset::isUnnamedOpaqueRole(std::string_view role) {
  return role == "AXGroup" || role == "AXImage" || role == "AXSplitGroup";
}

bool PointerOffset::isOpaque(const std::optional<TargetIdentity>& target) {
  if (!target) return true;
  if (!target->role || target->role->empty()) return true;
  if (isContainerRole(*target->role)) return true;
  if (isUnnamedOpaqueRole(*target->role)) {
    auto blank = [](const std::optional<std::string>& s) { return !s || base::isBlank(*s); };
    return blank(target->title) && blank(target->identifier) && blank(target->placeholder);
  }
  return false;
}

std::optional<PointerOffset> PointerOffset::relative(Point point, Rect rect, Anchor anchor) {
  if (rect.width < 0) {
    rect.x += rect.width;
    rect.width = -rect.width;
  }
  if (rect.height < 0) {
    rect.y += rect.height;
    rect.height = -rect.height;
  }
  if (!(rect.width >= 1 && rect.height >= 1)) return std::nullopt;
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
    return std::nullopt;
  const double left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
  if (!(left - 1 <= point.x && point.x < right + 1 && top - 1 <= point.y && point.y < bottom + 1))
    return std::nullopt;
  // Sizes or distances beyond the int64 range give no offset rather than undefined casts.
  auto w = base::roundHalfAwayInt64(rect.width);
  auto h = base::roundHalfAwayInt64(rect.height);
  auto dx = base::roundHalfAwayInt64(point.x - left);
  auto dy = base::roundHalfAwayInt64(point.y - top);
  if (!w || !h || !dx || !dy) return std::nullopt;
  PointerOffset out;
  out.width = *w;
  out.height = *h;
  out.x = std::clamp<int64_t>(*dx, 0, *w);
  out.y = std::clamp<int64_t>(*dy, 0, *h);
  out.relativeTo = anchor;
  return out;
}

std::optional<PointerOffset> PointerOffset::make(Point point, const std::optional<TargetIdentity>& target,
                                                 const std::function<std::optional<Rect>()>& windowFrame) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  if (!isOpaque(target)) return std::nullopt;
  std::optional<Rect> window = windowFrame ? windowFrame() : std::nullopt;
  if (target && target->role && !target->role->empty() && target->frame) {
    if (auto offset = relative(point, *target->frame, Anchor::target)) {
      if (window) {
        if (auto w = relative(point, *window, Anchor::window))
          offset->window = WindowPoint{w->x, w->y, w->width, w->height};
      }
      return offset;
    }
  }
  if (window) return relative(point, *window, Anchor::window);
  return std::nullopt;
}

base::json::Value toJson(const PointerOffset& o) {
  auto v = base::json::Value::object();
  v.set("x", o.x).set("y", o.y).set("width", o.width).set("height", o.height).set("relativeTo", rawValue(o.relativeTo));
  if (o.window) {
    auto w = base::json::Value::object();
    w.set("x", o.window->x).set("y", o.window->y).set("width", o.window->width).set("height", o.window->height);
    v.set("window", w);
  }
  return v;
}

namespace {

base::Result<PointerOffset::WindowPoint> decodeWindowPoint(const Json& json) {
  base::json::ObjectReader r(json);
  PointerOffset::WindowPoint w;
  w.x = r.reqInt("x");
  w.y = r.reqInt("y");
  w.width = r.reqInt("width");
  w.height = r.reqInt("height");
  if (!r.ok()) return r.failure();
  return w;
}

base::Result<PointerOffset::Anchor> decodeAnchor(const Json& json) {
  return event_json::decodeRawValue(json, anchorFromRaw, "anchor");
}

}  // namespace

template <>
base::Result<PointerOffset> fromJson<PointerOffset>(const Json& json) {
  base::json::ObjectReader r(json);
  PointerOffset o;
  o.x = r.reqInt("x");
  o.y = r.reqInt("y");
  o.width = r.reqInt("width");
  o.height = r.reqInt("height");
  o.relativeTo = r.req("relativeTo", decodeAnchor, PointerOffset::Anchor::target);
  o.window = r.optObject("window", decodeWindowPoint);
  if (!r.ok()) return r.failure();
  return o;
}

}  // namespace rr
