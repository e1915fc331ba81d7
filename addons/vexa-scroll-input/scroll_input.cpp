#include "scroll_input.hpp"

#include <cmath>
#include <limits>

namespace addons::scroll_input {

using platform::desktop::PointerEvent;

std::int32_t wheelDeltaFor(std::int32_t lines) {
  if (lines == std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::max();
  return -lines;
}

bool movePointer(platform::desktop::PointerEvents& events, const PointerMoveOptions& o) {
  if (!std::isfinite(o.scaleFactor) || !(o.scaleFactor > 0)) return false;
  if (!std::isfinite(o.x) || !std::isfinite(o.y)) return false;
  if (!events.isTrusted()) return false;
  return events.post(PointerEvent{PointerEvent::Kind::mouseMoved, o.x, o.y, 0});
}

bool postScrollWheel(platform::desktop::PointerEvents& events, const ScrollWheelOptions& o) {
  if (o.lines == 0 || !std::isfinite(o.x) || !std::isfinite(o.y)) return false;
  if (!events.isTrusted()) return false;
  return events.post(PointerEvent{PointerEvent::Kind::scrollWheelLines, o.x, o.y, wheelDeltaFor(o.lines)});
}

}  // namespace addons::scroll_input
