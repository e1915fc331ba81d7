#pragma once
// Pointer moves and line scrolls checked and posted through the desktop's event poster.
// Refused values return false before the trust test is consulted.

#include <cstdint>

#include "platform/desktop/pointer_events.hpp"

namespace addons::scroll_input {

struct PointerMoveOptions {
  double x = 0;
  double y = 0;
  double scaleFactor = 0;
};

struct ScrollWheelOptions {
  double x = 0;
  double y = 0;
  std::int32_t lines = 0;
};

// The wheel delta for a scroll of `lines`: its negation, saturated (INT32_MIN gives INT32_MAX).
std::int32_t wheelDeltaFor(std::int32_t lines);

// The coordinates are used as given; scaleFactor is only validated.
bool movePointer(platform::desktop::PointerEvents& events, const PointerMoveOptions& options);
bool postScrollWheel(platform::desktop::PointerEvents& events, const ScrollWheelOptions& options);

}  // namespace addons::scroll_input
