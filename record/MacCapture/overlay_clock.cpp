#include "MacCapture/overlay_clock.hpp"

#include "MacCapture/ax_reading.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/timer.hpp"

namespace rr {

OverlayClock OverlayClock::system() {
  OverlayClock clock;
  clock.uptime = uptimeSeconds;
  clock.schedule = [](double seconds, bool repeats, std::function<void()> fire) -> Timer {
    return std::make_shared<platform::overlay::Timer>(
        platform::overlay::Timer::scheduled(seconds, repeats, std::move(fire)));
  };
  clock.nextTurn = [](std::function<void()> work) { platform::Queue::main().async(std::move(work)); };
  return clock;
}

}  // namespace rr
