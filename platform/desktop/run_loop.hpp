#pragma once
// A run loop: one thread runs it for ever and executes blocks performed on it in order.
// Accessibility observers deliver their notifications through the run loop they are
// scheduled on.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::desktop {

class RunLoop {
 public:
  // The run loop the calling thread runs, or null.
  static RunLoop* current();
  // Queues a block; it runs on the loop's thread after the blocks queued before it.
  void perform(std::function<void()> block);
  // Runs the loop on the calling thread; returns only after stop().
  void run();
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> blocks_;
  bool stopped_ = false;
};

}  // namespace platform::desktop
