#include "platform/event_tap/event_tap.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/event_tap/scripted_session.hpp"

namespace platform::event_tap {

std::int64_t Event::integerField(Field field) const {
  switch (field) {
    case Field::keyboardEventKeycode: return keycode;
    case Field::keyboardEventAutorepeat: return autorepeat;
    case Field::mouseEventClickState: return clickState;
    case Field::mouseEventButtonNumber: return buttonNumber;
    case Field::eventTargetUnixProcessID: return targetPID;
    case Field::eventTargetWindow: return targetWindow;
  }
  return 0;
}

namespace {

struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::optional<Event> result;

  void set(std::optional<Event> value) {
    std::lock_guard lock(mutex);
    result = std::move(value);
    done = true;
    cv.notify_all();
  }
};

class LoopImpl;

class TapImpl final : public Tap {
 public:
  TapImpl(Location location, Options options, std::uint64_t mask, Callback callback, std::uint32_t id)
      : location_(location), options_(options), mask_(mask), callback_(std::move(callback)), id_(id) {}

  TapInformation information() const {
    TapInformation info;
    info.eventTapID = id_;
    info.tapPoint = location_;
    info.options = options_;
    info.eventsOfInterest = mask_;
    info.tappingProcess = static_cast<std::int32_t>(::getpid());
    info.enabled = isEnabled();
    return info;
  }

  bool isValid() const override { return valid_.load(); }
  void invalidate() override;
  void enable(bool on) override {
    if (valid_) enabled_ = on;
  }
  bool isEnabled() const override { return valid_ && enabled_; }

  bool selects(EventType type) const {
    const auto bit = static_cast<std::uint32_t>(type);
    return bit < 64 && (mask_ & (std::uint64_t{1} << bit)) != 0;
  }
  bool listenOnly() const { return options_ == Options::listenOnly; }
  std::optional<Event> call(EventType type, const Event& event) { return callback_(type, event); }

  // The run loop holding this tap's source, if any.
  std::shared_ptr<LoopImpl> loop() {
    std::lock_guard lock(loopMutex_);
    return loop_.lock();
  }
  void setLoop(const std::shared_ptr<LoopImpl>& loop) {
    std::lock_guard lock(loopMutex_);
    loop_ = loop;
  }
  void clearLoop(const LoopImpl* loop) {
    std::lock_guard lock(loopMutex_);
    if (loop_.lock().get() == loop) loop_.reset();
  }
  void switchOff() { enabled_ = false; }

 private:
  Location location_;
  Options options_;
  std::uint64_t mask_;
  Callback callback_;
  std::uint32_t id_;
  std::atomic<bool> valid_{true};
  std::atomic<bool> enabled_{true};
  std::mutex loopMutex_;
  std::weak_ptr<LoopImpl> loop_;
};

struct Delivery {
  std::shared_ptr<TapImpl> tap;
  EventType type;
  Event event;
  std::shared_ptr<Answer> answer;  // null for notices
};

class LoopImpl final : public RunLoop, public std::enable_shared_from_this<LoopImpl> {
 public:
  void addSource(const std::shared_ptr<Tap>& tap) override {
    auto impl = std::dynamic_pointer_cast<TapImpl>(tap);
    if (!impl) return;
    {
      std::lock_guard lock(mutex_);
      sources_.insert(impl.get());
    }
    impl->setLoop(shared_from_this());
  }

  void removeSource(const std::shared_ptr<Tap>& tap) override {
    auto impl = std::dynamic_pointer_cast<TapImpl>(tap);
    if (!impl) return;
    impl->clearLoop(this);
    std::deque<Delivery> dropped;
    {
      std::lock_guard lock(mutex_);
      sources_.erase(impl.get());
      auto it = std::stable_partition(pending_.begin(), pending_.end(),
                                      [&](const Delivery& d) { return d.tap != impl; });
      dropped.assign(std::make_move_iterator(it), std::make_move_iterator(pending_.end()));
      pending_.erase(it, pending_.end());
    }
    passAll(dropped);
  }

  Result runInMode(double seconds, bool returnAfterSourceHandled) override {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, seconds)));
    for (;;) {
      Delivery next;
      {
        std::unique_lock lock(mutex_);
        if (sources_.empty()) return Result::finished;
        if (!cv_.wait_until(lock, deadline, [&] { return !pending_.empty(); })) return Result::timedOut;
        next = std::move(pending_.front());
        pending_.pop_front();
      }
      std::optional<Event> result = next.event;
      if (next.tap->isValid()) result = next.tap->call(next.type, next.event);
      if (next.answer) next.answer->set(next.tap->listenOnly() ? std::optional<Event>(next.event) : result);
      if (returnAfterSourceHandled) return Result::handledSource;
    }
  }

  bool deliver(Delivery delivery) {
    std::shared_ptr<const std::function<void()>> wake;
    {
      std::lock_guard lock(mutex_);
      if (!sources_.count(delivery.tap.get())) return false;
      pending_.push_back(std::move(delivery));
      cv_.notify_all();
      wake = wake_;
    }
    if (wake) (*wake)();
    return true;
  }

  void setWakeHandler(std::function<void()> handler) override {
    std::lock_guard lock(mutex_);
    wake_ = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
  }

  ~LoopImpl() override { passAll(pending_); }

 private:
  static void passAll(std::deque<Delivery>& deliveries) {
    for (auto& d : deliveries)
      if (d.answer) d.answer->set(d.event);
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<const TapImpl*> sources_;
  std::deque<Delivery> pending_;
  std::shared_ptr<const std::function<void()>> wake_;
};

void TapImpl::invalidate() {
  if (!valid_.exchange(false)) return;
  enabled_ = false;
}

struct Session {
  std::mutex mutex;
  bool trusted = false;
  bool listenAccess = true;
  bool inputLive = true;
  bool tapListReadable = true;
  std::uint32_t nextTapID = 1;
  std::vector<std::weak_ptr<TapImpl>> taps;  // head first
  std::set<std::uint16_t> keysDown;
  std::uint64_t flags = 0;
  std::chrono::milliseconds answerTimeout{1000};
  std::size_t created = 0;

  std::vector<std::shared_ptr<TapImpl>> liveTaps() {
    std::vector<std::shared_ptr<TapImpl>> out;
    std::lock_guard lock(mutex);
    std::erase_if(taps, [](const auto& w) {
      auto t = w.lock();
      return !t || !t->isValid();
    });
    for (auto& w : taps)
      if (auto t = w.lock()) out.push_back(std::move(t));
    return out;
  }
};

// Never destroyed: tap threads may still run while the process exits.
Session& session() {
  static auto* s = new Session;
  return *s;
}

void notify(const std::shared_ptr<TapImpl>& tap, EventType notice) {
  tap->switchOff();
  if (auto loop = tap->loop()) {
    Event e;
    e.type = notice;
    loop->deliver(Delivery{tap, notice, e, nullptr});
  }
}

}  // namespace

std::shared_ptr<Tap> createTap(Location location, Placement placement, Options options, std::uint64_t mask,
                               Callback callback) {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  if (!s.trusted || !s.listenAccess) return nullptr;
  auto tap = std::make_shared<TapImpl>(location, options, mask, std::move(callback), s.nextTapID++);
  if (placement == Placement::headInsert)
    s.taps.insert(s.taps.begin(), tap);
  else
    s.taps.push_back(tap);
  ++s.created;
  return tap;
}

RunLoop& RunLoop::current() {
  thread_local std::shared_ptr<LoopImpl> loop = std::make_shared<LoopImpl>();
  return *loop;
}

std::optional<std::vector<TapInformation>> tapList() {
  auto& s = session();
  bool live = false;
  {
    std::lock_guard lock(s.mutex);
    if (!s.tapListReadable) return std::nullopt;
    live = s.inputLive;
  }
  std::vector<TapInformation> out;
  for (auto& tap : s.liveTaps()) {
    out.push_back(tap->information());
    out.back().enabled = out.back().enabled && live;
  }
  return out;
}

bool preflightListenEventAccess() {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  return s.listenAccess;
}

bool keyState(std::uint16_t keycode) {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  return s.keysDown.count(keycode) != 0;
}

std::uint64_t flagsState() {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  return s.flags;
}

bool isProcessTrusted() {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  return s.trusted;
}

namespace scripted {

namespace {
void setFlag(bool Session::*flag, bool value) {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  s.*flag = value;
}
}  // namespace

void reset() {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  s.trusted = false;
  s.listenAccess = true;
  s.inputLive = true;
  s.tapListReadable = true;
  s.taps.clear();
  s.keysDown.clear();
  s.flags = 0;
  s.answerTimeout = std::chrono::milliseconds(1000);
  s.created = 0;
}

void setTrusted(bool trusted) { setFlag(&Session::trusted, trusted); }

void setListenEventAccess(bool allowed) { setFlag(&Session::listenAccess, allowed); }

void setInputLive(bool live) { setFlag(&Session::inputLive, live); }

void setTapListReadable(bool readable) { setFlag(&Session::tapListReadable, readable); }

void setKeyDown(std::uint16_t keycode, bool down) {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  if (down)
    s.keysDown.insert(keycode);
  else
    s.keysDown.erase(keycode);
}

void setFlags(std::uint64_t flags) {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  s.flags = flags;
}

void setAnswerTimeout(std::chrono::milliseconds timeout) {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  s.answerTimeout = timeout;
}

Outcome post(const Event& event) {
  auto& s = session();
  std::chrono::milliseconds timeout;
  {
    std::lock_guard lock(s.mutex);
    const auto code = static_cast<std::uint16_t>(event.keycode);
    if (event.type == EventType::keyDown) s.keysDown.insert(code);
    if (event.type == EventType::keyUp) s.keysDown.erase(code);
    if (event.type == EventType::keyDown || event.type == EventType::keyUp ||
        event.type == EventType::flagsChanged)
      s.flags = event.flags;
    timeout = s.answerTimeout;
  }
  Event current = event;
  for (auto& tap : s.liveTaps()) {
    if (!tap->isEnabled() || !tap->selects(event.type)) continue;
    auto loop = tap->loop();
    if (!loop) continue;
    auto answer = std::make_shared<Answer>();
    if (!loop->deliver(Delivery{tap, event.type, current, answer})) continue;
    std::unique_lock lock(answer->mutex);
    if (!answer->cv.wait_for(lock, timeout, [&] { return answer->done; })) {
      lock.unlock();
      notify(tap, EventType::tapDisabledByTimeout);
      continue;
    }
    if (tap->listenOnly()) continue;
    if (!answer->result) return Outcome{true, std::nullopt};
    current = *answer->result;
  }
  return Outcome{false, current};
}

void disableAllByTimeout() {
  for (auto& tap : session().liveTaps())
    if (tap->isEnabled()) notify(tap, EventType::tapDisabledByTimeout);
}

void disableAllByUserInput() {
  for (auto& tap : session().liveTaps())
    if (tap->isEnabled()) notify(tap, EventType::tapDisabledByUserInput);
}

std::size_t liveTapCount() { return session().liveTaps().size(); }

std::size_t tapsCreated() {
  auto& s = session();
  std::lock_guard lock(s.mutex);
  return s.created;
}

}  // namespace scripted
}  // namespace platform::event_tap
