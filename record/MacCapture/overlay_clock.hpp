#pragma once
// The clock the recording overlay runs on: system uptime for the elapsed time and
// main-queue timers for its refreshes and dismissals. Tests give one they move by hand.

#include <functional>
#include <memory>

namespace rr {

struct OverlayClock {
  // Releasing the handle cancels the timer.
  using Timer = std::shared_ptr<void>;

  // Seconds since boot, never jumping with the wall clock.
  std::function<double()> uptime;
  // Fires `fire` on the main thread after `seconds`, again every `seconds` when `repeats`.
  std::function<Timer(double seconds, bool repeats, std::function<void()> fire)> schedule;
  // Runs work on the next turn of the main queue.
  std::function<void(std::function<void()>)> nextTurn;

  static OverlayClock system();
};

}  // namespace rr
