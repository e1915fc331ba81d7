#pragma once
// Pointer and scroll events through the XTest extension. The process counts as trusted
// when the X server named by DISPLAY accepts a connection and offers XTest. The event
// source is one connection per process, opened by the first post and kept.

#include "platform/desktop/pointer_events.hpp"

namespace platform::desktop::x11 {

class XTestPointerEvents final : public PointerEvents {
 public:
  bool isTrusted() override;
  // A move warps the pointer to (x, y) on the default screen. A scroll moves the pointer
  // there and clicks wheel button 4 (up) or 5 (down) once per line, at most
  // kMaxWheelClicks times: the server has no single multi-line wheel event.
  bool post(const PointerEvent& event) override;

  static constexpr int kMaxWheelClicks = 100;
};

}  // namespace platform::desktop::x11
