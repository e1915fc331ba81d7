#pragma once
// PointerOffset: where a click fell inside an element or window that its
// accessibility description alone cannot tell apart, in whole points.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "RecordReplayCore/target_identity.hpp"

namespace rr {

struct Point {
  double x = 0;
  double y = 0;
};

struct PointerOffset {
  enum class Anchor { target, window };
  struct WindowPoint {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
  };

  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  Anchor relativeTo = Anchor::target;
  std::optional<WindowPoint> window;

  friend bool operator==(const PointerOffset&, const PointerOffset&) = default;

  // windowFrame is called at most once, and only for an opaque target.
  static std::optional<PointerOffset> make(Point point, const std::optional<TargetIdentity>& target,
                                           const std::function<std::optional<Rect>()>& windowFrame);
  static bool isOpaque(const std::optional<TargetIdentity>& target);
  static std::optional<PointerOffset> relative(Point point, Rect rect, Anchor anchor);
  static bool isContainerRole(std::string_view role);
  static bool isUnnamedOpaqueRole(std::string_view role);
};

std::string_view rawValue(PointerOffset::Anchor anchor);
std::optional<PointerOffset::Anchor> anchorFromRaw(std::string_view raw);

base::json::Value toJson(const PointerOffset& offset);
template <> base::Result<PointerOffset> fromJson<PointerOffset>(const Json& json);

}  // namespace rr
