#pragma once
// Synthetic pointer input posted into the window system's event stream, the way the
// system's event posting works from the caller's side: a trust test that never prompts,
// one event source per process, and events built then posted.

#include <cstdint>
#include <memory>

namespace platform::desktop {

// One synthetic event as posted.
struct PointerEvent {
  enum class Kind { mouseMoved, scrollWheelLines };
  Kind kind = Kind::mouseMoved;
  double x = 0;
  double y = 0;
  // Scroll events: the first wheel's delta in lines (positive scrolls up).
  std::int32_t wheelDelta = 0;
  friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

class PointerEvents {
 public:
  virtual ~PointerEvents() = default;
  // Whether this process may post input (never prompts).
  virtual bool isTrusted() = 0;
  // Posts the event synchronously; false when no event could be made.
  virtual bool post(const PointerEvent& event) = 0;
};

}  // namespace platform::desktop
