#pragma once
// An overlay clock that stands still until a test moves it: timers fire in time order as
// advance() passes their moments, and next-turn work waits for runTurns().

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "MacCapture/overlay_clock.hpp"

namespace rrtest {

class ManualOverlayClock {
 public:
  double now = 1000;

  rr::OverlayClock clock() {
    rr::OverlayClock c;
    c.uptime = [this] { return now; };
    c.schedule = [this](double seconds, bool repeats, std::function<void()> fire) -> rr::OverlayClock::Timer {
      auto t = std::make_shared<Entry>(Entry{now + seconds, seconds, repeats, std::move(fire), true});
      timers_.push_back(t);
      return rr::OverlayClock::Timer(nullptr, [t](void*) { t->alive = false; });
    };
    c.nextTurn = [this](std::function<void()> work) { turns_.push_back(std::move(work)); };
    return c;
  }

  // Moves time on, firing every timer that falls due on the way.
  void advance(double seconds) {
    const double target = now + seconds;
    for (;;) {
      std::shared_ptr<Entry> next;
      for (const auto& t : timers_) {
        if (t->alive && t->due <= target && (!next || t->due < next->due)) next = t;
      }
      if (!next) break;
      now = std::max(now, next->due);
      if (next->repeats)
        next->due += next->interval;
      else
        next->alive = false;
      auto fire = next->fire;
      fire();
    }
    now = target;
    std::erase_if(timers_, [](const auto& t) { return !t->alive; });
  }

  void runTurns() {
    auto turns = std::move(turns_);
    turns_.clear();
    for (auto& t : turns) t();
  }
  std::size_t pendingTurns() const { return turns_.size(); }
  std::size_t liveTimers() const {
    return std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->alive; });
  }

 private:
  struct Entry {
    double due;
    double interval;
    bool repeats;
    std::function<void()> fire;
    bool alive;
  };
  std::vector<std::shared_ptr<Entry>> timers_;
  std::vector<std::function<void()>> turns_;
};

}  // namespace rrtest
