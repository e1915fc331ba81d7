#pragma once
// Dispatch queues: the main queue (pumped by the program's own loop), serial queues
// with one worker thread each, cancellable delayed work, groups and semaphores.
//
// The main queue never runs by itself. A program pumps it with mainloop::runUntil or
// mainloop::runFor; a host with its own event loop (Node's) watches mainloop::wakeFd()
// or installs a wake handler, calls mainloop::drain() when woken and re-arms a timer
// for mainloop::nextTimerDelay() after every drain.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

// Labels of the recording components' queues.
inline constexpr std::string_view kQueueLabelPrefix = "ai.vexa.record-replay.";
std::string queueLabel(std::string_view role);

class QueueCore;

// A queue handle; copies refer to the same queue. A serial queue's thread ends once the
// last handle is gone and the work submitted for now has run; delayed work still waiting
// then is dropped.
class Queue {
 public:
  // The process's main queue: runs only when pumped, on the thread that pumps it.
  static Queue main();
  // A new serial queue with its own worker thread, started on first use.
  static Queue serial(std::string label);
  // A process-wide concurrent background queue.
  static Queue global();

  const std::string& label() const;
  void async(std::function<void()> work) const;
  // Runs work on the queue and waits for it. Called from the queue itself, runs it inline.
  void sync(const std::function<void()>& work) const;
  // Runs work once, after delay, unless the returned handle is cancelled or destroyed first.
  class DelayedWork asyncAfter(Duration delay, std::function<void()> work) const;
  // True while the calling thread runs work of this queue.
  bool isCurrent() const;

  bool operator==(const Queue& other) const { return core_ == other.core_; }

 private:
  explicit Queue(std::shared_ptr<QueueCore> core) : core_(std::move(core)) {}
  std::shared_ptr<QueueCore> core_;
  friend class DelayedWork;
  friend class Group;
};

// A one-shot work item. It runs at most once: cancel() before it begins means it never
// runs; cancelling once it has begun or finished has no effect. Destroying a handle that
// still refers to work cancels it, so an owner that drops its timer can no longer be
// called back. Move-only.
class DelayedWork {
 public:
  struct State;

  DelayedWork() = default;
  ~DelayedWork();
  DelayedWork(DelayedWork&& other) noexcept;
  DelayedWork& operator=(DelayedWork&& other) noexcept;
  DelayedWork(const DelayedWork&) = delete;
  DelayedWork& operator=(const DelayedWork&) = delete;

  void cancel();
  bool isCancelled() const;
  // True once the work has begun.
  bool hasStarted() const;
  explicit operator bool() const { return state_ != nullptr; }

 private:
  explicit DelayedWork(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
  friend class Queue;
};

// Counts outstanding work; wait() blocks until it drops to zero, notify() queues work
// for that moment.
class Group {
 public:
  Group();
  void enter() const;
  void leave() const;
  // Runs work on queue inside the group.
  void async(const Queue& queue, std::function<void()> work) const;
  // Waits until the group is empty; false when the timeout passed first.
  bool wait(std::optional<Duration> timeout = std::nullopt) const;
  // Queues work on queue once the group is empty (at once when it is empty now).
  void notify(const Queue& queue, std::function<void()> work) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class Semaphore {
 public:
  explicit Semaphore(long value = 0);
  void signal() const;
  // False when the timeout passed before a signal could be taken.
  bool wait(std::optional<Duration> timeout = std::nullopt) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process's main thread (the one whose thread id is the process id).
bool isMainThread();

namespace mainloop {

// An eventfd that reads as ready whenever the main queue has work or a new timer;
// drain() clears it.
int wakeFd();
// Called (from any thread) whenever the main queue gets work or a new timer. Replaces
// the previous handler; an empty function removes it. It must not call into dispatch.
void setWakeHandler(std::function<void()> handler);
// Runs the work that is ready now (queued work and due timers) on the calling thread,
// which acts as the main thread while doing so. Returns how many items ran.
std::size_t drain();
// Time until the earliest pending timer of the main queue, if any (zero when overdue).
std::optional<Duration> nextTimerDelay();
// Pumps the main queue until pred() is true or timeout passed; returns pred()'s last value.
bool runUntil(const std::function<bool()>& pred, Duration timeout);
// Pumps the main queue for the given time.
void runFor(Duration time);

}  // namespace mainloop
}  // namespace platform
