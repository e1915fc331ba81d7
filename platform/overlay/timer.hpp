#pragma once
// Timers on the main queue: one-shot or repeating, cancelled by invalidate() or by
// destroying the handle (so an owner that goes away is never called back).

#include <chrono>
#include <functional>
#include <memory>

namespace platform::overlay {

class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(Timer&& other) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Fires after `interval` seconds, again every `interval` when `repeats`.
  static Timer scheduled(double interval, bool repeats, std::function<void()> fire);

  void invalidate();
  bool isValid() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::overlay
