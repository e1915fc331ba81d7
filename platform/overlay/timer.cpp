#include "platform/overlay/timer.hpp"

#include <cmath>

#include "platform/dispatch.hpp"

namespace platform::overlay {

struct Timer::State {
  bool valid = true;
  Duration interval{};
  bool repeats = false;
  std::function<void()> fire;
  DelayedWork pending;
};

namespace {
void arm(const std::shared_ptr<Timer::State>& s);
}

Timer::~Timer() { invalidate(); }

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    invalidate();
    state_ = std::move(other.state_);
  }
  return *this;
}

void Timer::invalidate() {
  if (!state_) return;
  state_->valid = false;
  state_->pending.cancel();
  state_->fire = nullptr;
  state_.reset();
}

bool Timer::isValid() const { return state_ && state_->valid; }

namespace {
void arm(const std::shared_ptr<Timer::State>& s) {
  std::weak_ptr<Timer::State> weak = s;
  s->pending = Queue::main().asyncAfter(s->interval, [weak] {
    auto st = weak.lock();
    if (!st || !st->valid) return;
    auto fire = st->fire;  // the callback may invalidate the timer
    if (st->repeats) arm(st);
    else st->valid = false;
    if (fire) fire();
  });
}
}  // namespace

Timer Timer::scheduled(double interval, bool repeats, std::function<void()> fire) {
  Timer t;
  t.state_ = std::make_shared<State>();
  double seconds = std::isfinite(interval) && interval > 0 ? interval : 0.0001;
  t.state_->interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
  t.state_->repeats = repeats;
  t.state_->fire = std::move(fire);
  arm(t.state_);
  return t;
}

}  // namespace platform::overlay
