#include "platform/dispatch.hpp"

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

std::string queueLabel(std::string_view role) {
  std::string label(kQueueLabelPrefix);
  label += role;
  return label;
}

struct DelayedWork::State {
  enum : int { kPending, kRunning, kDone, kCancelled };
  std::atomic<int> phase{kPending};
  std::function<void()> body;
  std::weak_ptr<QueueCore> queue;

  // Runs the body unless it was cancelled first; at most once.
  void perform() {
    int expected = kPending;
    if (!phase.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return;
    auto work = std::move(body);
    body = nullptr;
    work();
    phase.store(kDone, std::memory_order_release);
  }
  bool cancelled() const { return phase.load(std::memory_order_acquire) == kCancelled; }
};

namespace {
thread_local const QueueCore* tlsCurrentQueue = nullptr;

struct CurrentQueueScope {
  const QueueCore* saved;
  explicit CurrentQueueScope(const QueueCore* q) : saved(tlsCurrentQueue) { tlsCurrentQueue = q; }
  ~CurrentQueueScope() { tlsCurrentQueue = saved; }
};
}  // namespace

class QueueCore : public std::enable_shared_from_this<QueueCore> {
 public:
  enum class Kind { kMain, kSerial, kConcurrent };

  QueueCore(std::string label, Kind kind, std::size_t maxThreads)
      : label_(std::move(label)), kind_(kind), maxThreads_(maxThreads) {}

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }

  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lk(m_);
      ready_.push_back(std::move(work));
      startWorkerLocked();
    }
    cv_.notify_one();
    if (kind_ == Kind::kMain) wakeMain();
  }

  void schedule(Clock::time_point due, std::shared_ptr<DelayedWork::State> st) {
    {
      std::lock_guard<std::mutex> lk(m_);
      timers_.push_back(Timed{due, seq_++, std::move(st)});
      std::push_heap(timers_.begin(), timers_.end(), later);
      startWorkerLocked();
    }
    cv_.notify_all();
    if (kind_ == Kind::kMain) wakeMain();
  }

  // A cancelled timer may let an idle, released queue finish.
  void timerCancelled() { cv_.notify_all(); }

  // The last handle is gone: the worker finishes queued work and live timers, then ends.
  void release() {
    {
      std::lock_guard<std::mutex> lk(m_);
      released_ = true;
    }
    cv_.notify_all();
  }

  // Main queue: runs what is ready now on the calling thread.
  std::size_t drainReady() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lk(m_);
      promoteDueLocked(Clock::now());
      batch.swap(ready_);
    }
    CurrentQueueScope scope(this);
    for (auto& work : batch) work();
    return batch.size();
  }

  std::optional<Duration> nextTimerDelay() {
    std::lock_guard<std::mutex> lk(m_);
    purgeCancelledLocked();
    if (!ready_.empty()) return Duration::zero();
    if (timers_.empty()) return std::nullopt;
    auto d = timers_.front().due - Clock::now();
    return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(d));
  }

  // The main queue's wake-up plumbing.
  int wakeFd() {
    std::call_once(wakeOnce_, [this] { wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
    return wakeFd_;
  }
  void setWakeHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lk(handlerM_);
    handler_ = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
  }
  void clearWake() {
    uint64_t v = 0;
    while (::read(wakeFd(), &v, sizeof v) == static_cast<ssize_t>(sizeof v)) {
    }
  }

 private:
  struct Timed {
    Clock::time_point due;
    uint64_t seq;
    std::shared_ptr<DelayedWork::State> st;
  };
  static bool later(const Timed& a, const Timed& b) {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }

  void wakeMain() {
    uint64_t one = 1;
    ssize_t r = ::write(wakeFd(), &one, sizeof one);
    (void)r;
    std::shared_ptr<std::function<void()>> h;
    {
      std::lock_guard<std::mutex> lk(handlerM_);
      h = handler_;
    }
    if (h) (*h)();
  }

  void purgeCancelledLocked() {
    auto it = std::remove_if(timers_.begin(), timers_.end(),
                             [](const Timed& t) { return t.st->cancelled(); });
    if (it != timers_.end()) {
      timers_.erase(it, timers_.end());
      std::make_heap(timers_.begin(), timers_.end(), later);
    }
  }

  // Due timers join the ready work in deadline order, so neither starves the other.
  void promoteDueLocked(Clock::time_point now) {
    while (!timers_.empty() && timers_.front().due <= now) {
      std::pop_heap(timers_.begin(), timers_.end(), later);
      auto st = std::move(timers_.back().st);
      timers_.pop_back();
      if (st->cancelled()) continue;
      ready_.push_back([st] { st->perform(); });
    }
  }

  void startWorkerLocked() {
    if (kind_ == Kind::kMain) return;
    if (idle_ > 0 || threads_ >= maxThreads_) return;
    ++threads_;
    std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
  }

  void workerLoop() {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      promoteDueLocked(Clock::now());
      if (!ready_.empty()) {
        auto work = std::move(ready_.front());
        ready_.pop_front();
        lk.unlock();
        {
          CurrentQueueScope scope(this);
          work();
          work = nullptr;  // captured state dies on the queue, outside the lock
        }
        lk.lock();
        continue;
      }
      purgeCancelledLocked();
      if (released_ && timers_.empty()) {
        --threads_;
        return;
      }
      ++idle_;
      if (timers_.empty()) {
        cv_.wait(lk);
      } else {
        // A copy: the heap may reallocate while the lock is released.
        const Clock::time_point due = timers_.front().due;
        cv_.wait_until(lk, due);
      }
      --idle_;
    }
  }

  const std::string label_;
  const Kind kind_;
  const std::size_t maxThreads_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> ready_;
  std::vector<Timed> timers_;
  uint64_t seq_ = 0;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool released_ = false;

  std::once_flag wakeOnce_;
  int wakeFd_ = -1;
  std::mutex handlerM_;
  std::shared_ptr<std::function<void()>> handler_;
};

namespace {

// Queue handles share this; when the last handle goes, the queue winds down.
struct QueueHandleGuard {
  explicit QueueHandleGuard(std::shared_ptr<QueueCore> c) : core(std::move(c)) {}
  QueueHandleGuard(const QueueHandleGuard&) = delete;
  QueueHandleGuard& operator=(const QueueHandleGuard&) = delete;
  ~QueueHandleGuard() { core->release(); }
  std::shared_ptr<QueueCore> core;
};

QueueCore& mainCore() {
  // Never destroyed: work may be queued from other threads during exit.
  static auto* holder = new std::shared_ptr<QueueCore>(
      std::make_shared<QueueCore>("ai.vexa.record-replay.main", QueueCore::Kind::kMain, 0));
  return **holder;
}

std::shared_ptr<QueueCore> mainCorePtr() { return mainCore().shared_from_this(); }

}  // namespace

Queue Queue::main() { return Queue(mainCorePtr()); }

Queue Queue::serial(std::string label) {
  auto core = std::make_shared<QueueCore>(std::move(label), QueueCore::Kind::kSerial, 1);
  auto guard = std::make_shared<QueueHandleGuard>(core);
  // Aliasing: the handle points at the core but owns the guard.
  return Queue(std::shared_ptr<QueueCore>(guard, guard->core.get()));
}

Queue Queue::global() {
  static Queue* q = [] {
    auto core = std::make_shared<QueueCore>("ai.vexa.record-replay.global",
                                            QueueCore::Kind::kConcurrent, 8);
    return new Queue(core);
  }();
  return *q;
}

const std::string& Queue::label() const { return core_->label(); }

void Queue::async(std::function<void()> work) const { core_->post(std::move(work)); }

void Queue::sync(const std::function<void()>& work) const {
  if (isCurrent() || (core_->kind() == QueueCore::Kind::kMain && isMainThread() &&
                      tlsCurrentQueue == nullptr)) {
    CurrentQueueScope scope(core_.get());
    work();
    return;
  }
  // Shared with the queue: the waiter may return while the signal is still unwinding.
  Semaphore done;
  core_->post([&work, done] {
    work();
    done.signal();
  });
  done.wait();
}

DelayedWork Queue::asyncAfter(Duration delay, std::function<void()> work) const {
  auto st = std::make_shared<DelayedWork::State>();
  st->body = std::move(work);
  st->queue = core_->weak_from_this();
  core_->schedule(Clock::now() + std::max(delay, Duration::zero()), st);
  return DelayedWork(std::move(st));
}

bool Queue::isCurrent() const { return tlsCurrentQueue == core_.get(); }

DelayedWork::~DelayedWork() { cancel(); }

DelayedWork::DelayedWork(DelayedWork&& other) noexcept : state_(std::move(other.state_)) {}

DelayedWork& DelayedWork::operator=(DelayedWork&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

void DelayedWork::cancel() {
  if (!state_) return;
  int expected = State::kPending;
  if (state_->phase.compare_exchange_strong(expected, State::kCancelled,
                                            std::memory_order_acq_rel)) {
    state_->body = nullptr;
    if (auto q = state_->queue.lock()) q->timerCancelled();
  }
}

bool DelayedWork::isCancelled() const { return state_ && state_->cancelled(); }

bool DelayedWork::hasStarted() const {
  if (!state_) return false;
  int p = state_->phase.load(std::memory_order_acquire);
  return p == State::kRunning || p == State::kDone;
}

struct Group::State {
  std::mutex m;
  std::condition_variable cv;
  long count = 0;
  std::vector<std::pair<Queue, std::function<void()>>> waiting;
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() const {
  std::lock_guard<std::mutex> lk(state_->m);
  ++state_->count;
}

void Group::leave() const {
  auto st = state_;  // a waiter may destroy the group once it is empty
  std::vector<std::pair<Queue, std::function<void()>>> run;
  {
    std::lock_guard<std::mutex> lk(st->m);
    if (st->count <= 0) std::abort();  // unbalanced leave is a programming error
    if (--st->count == 0) run.swap(st->waiting);
  }
  st->cv.notify_all();
  for (auto& [q, work] : run) q.async(std::move(work));
}

void Group::async(const Queue& queue, std::function<void()> work) const {
  enter();
  queue.async([g = *this, work = std::move(work)] {
    work();
    g.leave();
  });
}

bool Group::wait(std::optional<Duration> timeout) const {
  std::unique_lock<std::mutex> lk(state_->m);
  auto empty = [&] { return state_->count == 0; };
  if (!timeout) {
    state_->cv.wait(lk, empty);
    return true;
  }
  return state_->cv.wait_for(lk, *timeout, empty);
}

void Group::notify(const Queue& queue, std::function<void()> work) const {
  {
    std::lock_guard<std::mutex> lk(state_->m);
    if (state_->count > 0) {
      state_->waiting.emplace_back(queue, std::move(work));
      return;
    }
  }
  queue.async(std::move(work));
}

struct Semaphore::State {
  std::mutex m;
  std::condition_variable cv;
  long value;
};

Semaphore::Semaphore(long value) : state_(std::make_shared<State>()) { state_->value = value; }

void Semaphore::signal() const {
  // The waiter may destroy this semaphore as soon as it sees the value; keep the state.
  auto st = state_;
  {
    std::lock_guard<std::mutex> lk(st->m);
    ++st->value;
  }
  st->cv.notify_one();
}

bool Semaphore::wait(std::optional<Duration> timeout) const {
  std::unique_lock<std::mutex> lk(state_->m);
  auto avail = [&] { return state_->value > 0; };
  if (!timeout) {
    state_->cv.wait(lk, avail);
  } else if (!state_->cv.wait_for(lk, *timeout, avail)) {
    return false;
  }
  --state_->value;
  return true;
}

bool isMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

namespace mainloop {

int wakeFd() { return mainCore().wakeFd(); }

void setWakeHandler(std::function<void()> handler) { mainCore().setWakeHandler(std::move(handler)); }

std::size_t drain() {
  mainCore().clearWake();
  return mainCore().drainReady();
}

std::optional<Duration> nextTimerDelay() { return mainCore().nextTimerDelay(); }

bool runUntil(const std::function<bool()>& pred, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    drain();
    if (pred()) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto wait = std::chrono::duration_cast<Duration>(deadline - now);
    if (auto next = nextTimerDelay()) wait = std::min(wait, *next);
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    pollfd p{wakeFd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1000 * 60)));
  }
}

void runFor(Duration time) {
  runUntil([] { return false; }, time);
}

}  // namespace mainloop
}  // namespace platform
