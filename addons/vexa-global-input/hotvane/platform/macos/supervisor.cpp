#include "hotvane/platform/macos/supervisor.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace hotvane {
namespace et = platform::event_tap;
using Clock = std::chrono::steady_clock;

std::atomic<int>& active_recordings() {
  static std::atomic<int> count{0};
  return count;
}

namespace {

constexpr std::uint64_t kKeyMask = 0x1C00;  // key down, key up, flags changed

std::atomic<int> gThreads{0};

// Process-wide state is never destroyed: threads may still run while the process exits.
std::mutex& timingMutex() {
  static auto* m = new std::mutex;
  return *m;
}
SupervisorTiming& timing() {
  static auto* t = new SupervisorTiming;
  return *t;
}

[[noreturn]] void fatal(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

// A queue the receiver can wait on with a time limit.
template <typename T>
class WaitQueue {
 public:
  void send(T item) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    items_.push_back(std::move(item));
    cv_.notify_all();
  }
  std::optional<T> tryReceive() {
    std::lock_guard lock(mutex_);
    return take();
  }
  std::optional<T> receiveUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, deadline, [&] { return !items_.empty() || closed_; });
    return take();
  }
  // Further sends are dropped; a waiting receiver wakes.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::optional<T> take() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool closed_ = false;
};

struct TapCommand {
  enum class Kind { Install, Remove, Shutdown } kind;
  std::shared_ptr<WaitQueue<bool>> reply;
};

// A thread with a flag it sets when it ends, so the waiter can give up after a while.
struct WatchedThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);

  // Checks every 10 ms; joins once finished, detaches after 2 s.
  void wait() {
    if (!thread.joinable()) return;
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (!finished->load()) {
      if (Clock::now() >= giveUp) {
        thread.detach();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread.join();
  }
};

std::shared_ptr<et::Tap> takePublished(TapHandle& handle) {
  std::lock_guard lock(handle.mutex);
  return std::exchange(handle.port, nullptr);
}

bool install_tap(TapState& state) {
  if (state.tap) return true;
  auto tap = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::defaultTap, kKeyMask,
                           [&state](et::EventType type, const et::Event& event) {
                             return handle_tap_event(state, type, event);
                           });
  if (!tap) return false;
  state.sideBits = 0;
  for (int k = static_cast<int>(Key::ShiftLeft); k <= static_cast<int>(Key::SuperRight); ++k)
    if (et::keyState(keyCode(static_cast<Key>(k)))) state.sideBits |= static_cast<std::uint8_t>(1u << k);
  resync_keys(state);
  et::RunLoop::current().addSource(tap);
  tap->enable(true);
  {
    std::lock_guard lock(state.handle->mutex);
    state.handle->port = tap;
  }
  state.tap = std::move(tap);
  return true;
}

void dropTap(TapState& state) {
  if (!state.tap) return;
  et::RunLoop::current().removeSource(state.tap);
  state.tap->invalidate();
  state.tap.reset();
}

void remove_tap(TapState& state) {
  auto published = takePublished(*state.handle);
  dropTap(state);
}

void teardown_tap(TapHandle& handle) {
  if (auto port = takePublished(handle)) port->invalidate();
}

}  // namespace

struct Supervisor::Shared {
  std::shared_ptr<TapHandle> handle = std::make_shared<TapHandle>();
  TapStatus status = std::make_shared<std::atomic<std::uint8_t>>(1);
  std::shared_ptr<std::atomic<bool>> refresh = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> stop{false};
  std::shared_ptr<WaitQueue<TapCommand>> commands = std::make_shared<WaitQueue<TapCommand>>();
  SupervisorTiming timing;

  void setStatus(std::uint8_t value) { status->exchange(value); }
};

namespace {

void runTapThread(std::shared_ptr<WaitQueue<TapCommand>> commands, std::shared_ptr<TapHandle> handle,
                  std::shared_ptr<RegistrationQueue::Receiver> registrations) {
  TapState state;
  state.registrations = std::move(registrations);
  state.handle = std::move(handle);
  auto& loop = et::RunLoop::current();
  // Answers a command; false once the thread is to end.
  auto obey = [&](TapCommand& cmd) {
    switch (cmd.kind) {
      case TapCommand::Kind::Install: cmd.reply->send(install_tap(state)); return true;
      case TapCommand::Kind::Remove: remove_tap(state); return true;
      case TapCommand::Kind::Shutdown: return false;
    }
    return true;
  };
  for (;;) {
    if (auto cmd = commands->tryReceive()) {
      if (!obey(*cmd)) break;
      continue;
    }
    if (state.tap) {
      loop.runInMode(0.1, true);
      bool torn;
      {
        std::lock_guard lock(state.handle->mutex);
        torn = state.handle->port == nullptr;
      }
      if (torn) dropTap(state);
      continue;
    }
    auto cmd = commands->receiveUntil(Clock::now() + std::chrono::milliseconds(100));
    if (cmd && !obey(*cmd)) break;
    if (!cmd && commands->closed()) break;
  }
  remove_tap(state);
  commands->close();
}

enum class Trust { untrusted, trusted, unknown };
enum class Probe { none, created, failed };

void runSupervisor(const std::shared_ptr<Supervisor::Shared>& s, WatchedThread tapThread) {
  const auto& t = s->timing;
  bool installed = false;
  Trust lastTrust = Trust::unknown;
  auto nextCheck = Clock::now();
  std::optional<Clock::time_point> disabledSince;

  auto tearDown = [&] {
    teardown_tap(*s->handle);
    s->commands->send({TapCommand::Kind::Remove, nullptr});
    s->setStatus(1);
    installed = false;
    disabledSince.reset();
  };
  auto healthCheck = [&](Probe probe, Clock::time_point now) {
    bool enabled = true;
    {
      std::lock_guard lock(s->handle->mutex);
      if (s->handle->port) enabled = s->handle->port->isEnabled();
    }
    if (enabled) {
      const bool byUser = s->handle->userInputDisabled.exchange(false);
      if (byUser || probe == Probe::failed)
        tearDown();
      else
        disabledSince.reset();
      return;
    }
    if (!disabledSince) disabledSince = now;
    const bool byUser = s->handle->userInputDisabled.exchange(false);
    if (byUser || probe == Probe::failed || now - *disabledSince >= t.disabledGrace) tearDown();
  };

  do {
    std::this_thread::sleep_for(t.round);
    const auto now = Clock::now();
    if (now < nextCheck) {
      if (installed)
        healthCheck(Probe::none, now);
      else
        s->setStatus(1);
      continue;
    }
    const Trust trusted = et::isProcessTrusted() ? Trust::trusted : Trust::untrusted;
    const bool refresh = s->refresh->exchange(false);
    Probe probe = Probe::none;
    Trust newTrust = lastTrust;
    if (refresh || lastTrust == Trust::unknown || trusted != lastTrust) {
      probe = probe_tap() ? Probe::created : Probe::failed;
      newTrust = probe == Probe::created ? Trust::unknown : trusted;
    }
    nextCheck = now + t.check;
    if (installed) {
      lastTrust = newTrust;
      healthCheck(probe, now);
    } else if (probe == Probe::created) {
      auto reply = std::make_shared<WaitQueue<bool>>();
      if (s->commands->closed()) {
        s->setStatus(1);
        lastTrust = trusted;
        continue;
      }
      s->commands->send({TapCommand::Kind::Install, reply});
      const auto answer = reply->receiveUntil(Clock::now() + t.installWait);
      if (answer && *answer) {
        s->setStatus(0);
        installed = true;
        disabledSince.reset();
        lastTrust = newTrust;
      } else if (answer) {
        s->setStatus(1);
        lastTrust = trusted;
      } else {
        s->commands->send({TapCommand::Kind::Remove, nullptr});
        s->setStatus(1);
        lastTrust = trusted;
      }
    } else {
      s->setStatus(1);
      lastTrust = newTrust;
    }
  } while (!s->stop.load());

  s->commands->send({TapCommand::Kind::Shutdown, nullptr});
  tapThread.wait();
}

std::thread startThread(const char* name, const char* failure, std::function<void()> body) {
  try {
    std::thread thread([body = std::move(body)] {
      ++gThreads;
      body();
      --gThreads;
    });
    pthread_setname_np(thread.native_handle(), name);
    return thread;
  } catch (const std::system_error&) {
    fatal(failure);
  }
}

}  // namespace

void setSupervisorTiming(const SupervisorTiming& value) {
  std::lock_guard lock(timingMutex());
  timing() = value;
}

bool probe_tap() {
  auto tap = et::createTap(et::Location::session, et::Placement::headInsert, et::Options::defaultTap, kKeyMask,
                           [](et::EventType, const et::Event& e) { return std::optional<et::Event>(e); });
  if (!tap) return false;
  tap->invalidate();
  return true;
}

std::shared_ptr<Supervisor> spawn_supervisor() {
  std::shared_ptr<Supervisor> sup(new Supervisor());
  auto shared = std::make_shared<Supervisor::Shared>();
  {
    std::lock_guard lock(timingMutex());
    shared->timing = timing();
  }
  auto [sender, receiver] = RegistrationQueue::make();
  sup->registrations_ = std::move(sender);
  sup->status_ = shared->status;
  sup->refresh_ = shared->refresh;
  sup->shared_ = shared;

  WatchedThread tap;
  tap.thread = startThread("hotvane-tap", "spawn hotvane-tap thread",
                           [commands = shared->commands, handle = shared->handle, finished = tap.finished,
                            rx = std::shared_ptr<RegistrationQueue::Receiver>(std::move(receiver))] {
                             runTapThread(commands, handle, rx);
                             finished->store(true);
                           });
  sup->threadFinished_ = std::make_shared<std::atomic<bool>>(false);
  sup->thread_ = startThread("hotvane-supervisor", "spawn hotvane-supervisor thread",
                             [shared, finished = sup->threadFinished_,
                              tap = std::make_shared<WatchedThread>(std::move(tap))] {
                               runSupervisor(shared, std::move(*tap));
                               finished->store(true);
                             });
  return sup;
}

Supervisor::~Supervisor() {
  shared_->stop.store(true);
  teardown_tap(*shared_->handle);
  WatchedThread self;
  self.thread = std::move(thread_);
  self.finished = threadFinished_;
  self.wait();
}

namespace {
struct Registry {
  std::mutex mutex;
  std::weak_ptr<Supervisor> current;
};
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}
}  // namespace

std::shared_ptr<Supervisor> register_listener(Registration registration) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto sup = r.current.lock();
  if (!sup) {
    sup = spawn_supervisor();
    r.current = sup;
  }
  sup->registerListener(std::move(registration));
  return sup;
}

void refresh_permissions() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto sup = r.current.lock()) sup->requestRefresh();
}

int supervisor_threads_running() { return gThreads.load(); }

}  // namespace hotvane
