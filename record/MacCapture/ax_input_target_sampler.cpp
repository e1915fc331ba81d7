#include "MacCapture/ax_input_target_sampler.hpp"

#include <cmath>
#include <unordered_set>

#include "base/time.hpp"

namespace rr {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::shared_ptr<AXInputTargetSampler> AXInputTargetSampler::make(Options options) {
  return std::shared_ptr<AXInputTargetSampler>(new AXInputTargetSampler(std::move(options)));
}

AXInputTargetSampler::AXInputTargetSampler(Options options)
    : o_(std::move(options)),
      queue_(platform::Queue::serial(platform::queueLabel("input-targets"))),
      resolver_(o_.reader, o_.recorderPID, [](int32_t) { return false; }) {
  auto ws = o_.workspace;
  if (!o_.frontmostPID)
    o_.frontmostPID = [ws]() -> std::optional<int32_t> {
      if (!ws) return std::nullopt;
      auto app = ws->frontmostApplication();
      if (!app) return std::nullopt;
      return app->pid;
    };
  auto given = o_.eligiblePID ? o_.eligiblePID : ws ? inAppBrowserPredicate(ws) : PidPredicate([](int32_t) { return false; });
  int32_t own = o_.recorderPID;
  o_.eligiblePID = [given, own](int32_t pid) { return pid != own && given(pid); };
  if (!o_.now) o_.now = [] { return base::nowMs(); };
}

AXInputTargetSampler::~AXInputTargetSampler() {
  std::lock_guard<std::mutex> g(lock_);
  timer_.cancel();
}

void AXInputTargetSampler::close(std::vector<Sample>& samples, int64_t t, std::optional<int32_t> pid) {
  for (auto& s : samples) {
    if (pid && s.target.pid != pid) continue;
    if (s.at > t) continue;
    s.until = s.until ? std::min(*s.until, t) : t;
  }
}

void AXInputTargetSampler::append(std::vector<Sample>& samples, Sample sample) {
  samples.push_back(std::move(sample));
  if (samples.size() > kMaxSamples) samples.erase(samples.begin(), samples.end() - kMaxSamples);
}

void AXInputTargetSampler::start() {
  std::lock_guard<std::mutex> g(lock_);
  if (active_) return;
  active_ = true;
  uint64_t generation = ++timerGeneration_;
  std::weak_ptr<AXInputTargetSampler> weak = weak_from_this();
  timer_ = queue_.asyncAfter(std::chrono::milliseconds(0), [weak, generation] {
    if (auto self = weak.lock()) self->tick(generation);
  });
}

void AXInputTargetSampler::tick(uint64_t generation) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!active_ || generation != timerGeneration_) return;
    std::weak_ptr<AXInputTargetSampler> weak = weak_from_this();
    // Re-armed before the work so the period does not drift with slow reads.
    timer_ = queue_.asyncAfter(std::chrono::milliseconds(kFocusIntervalMs), [weak, generation] {
      if (auto self = weak.lock()) self->tick(generation);
    });
  }
  refreshFocus();
}

void AXInputTargetSampler::stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    active_ = false;
    ++revision_;
    ++timerGeneration_;
    timer_.cancel();
    timer_ = platform::DelayedWork();
    focus_.clear();
    pointer_.clear();
    pendingPoint_.reset();
    lastPoint_.reset();
    nativePID_.reset();
    scopePID_.reset();
  }
  if (!queue_.isCurrent()) queue_.sync([] {});
}

void AXInputTargetSampler::refreshFocus() {
  uint64_t rev;
  {
    std::lock_guard<std::mutex> g(lock_);
    rev = revision_;
    if (!active_) return;
  }
  auto pid = o_.frontmostPID();
  if (!pid || !o_.eligiblePID(*pid)) {
    std::lock_guard<std::mutex> g(lock_);
    nativePID_.reset();
    scopePID_ = pid;
    int64_t t = o_.now();
    close(focus_, t);
    close(pointer_, t);
    return;
  }
  auto window = o_.reader->focused("AXFocusedWindow", *pid);
  std::optional<AXAttributes> windowRead;
  if (window) windowRead = o_.reader->read(*window, {"AXRole", "AXIdentifier"});
  std::optional<TargetIdentity> target;
  if (windowRead) {
    static const std::unordered_set<std::string> dialogs = {"open-panel", "save-panel", "GoToWindow"};
    auto role = windowRead->text("AXRole");
    auto identifier = windowRead->text("AXIdentifier");
    if ((role == "AXWindow" || role == "AXSheet") && identifier && dialogs.count(*identifier))
      target = resolver_.focused(*pid, std::nullopt);
  }
  if (o_.frontmostPID() != pid) {
    contextChanged(*pid, "AXFocusedWindowChanged", o_.now());
    return;
  }
  if (target) {
    auto again = o_.reader->focused("AXFocusedWindow", *pid);
    auto reread = again ? o_.reader->read(*again, {"AXRole", "AXIdentifier"}) : std::nullopt;
    if (!again || !(*again == *window) || !reread || !windowRead->hasSameIdentity(*reread)) {
      contextChanged(*pid, "AXFocusedWindowChanged", o_.now());
      return;
    }
  }
  int64_t t = o_.now();
  std::lock_guard<std::mutex> g(lock_);
  if (!active_ || revision_ != rev) return;
  close(focus_, t);
  scopePID_ = pid;
  static const std::unordered_set<std::string> notNative = {"AXWindow", "AXApplication", "AXWebArea", "AXGroup"};
  if (target && !target->windowID && target->role && !notNative.count(*target->role)) {
    nativePID_ = pid;
  } else {
    nativePID_.reset();
    close(pointer_, t);
  }
  static const std::unordered_set<std::string> textRoles = {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox",
                                                            "AXSecureTextField"};
  if (target && target->pid == pid && !target->windowID && target->role && textRoles.count(*target->role))
    append(focus_, Sample{*target, t, std::nullopt, std::nullopt});
  if (nativePID_ && (pointer_.empty() || t - pointer_.back().at >= 400)) schedulePointer();
}

void AXInputTargetSampler::schedulePointer() {
  if (!active_ || !lastPoint_) return;
  pendingPoint_ = lastPoint_;
  if (pointerScheduled_) return;
  pointerScheduled_ = true;
  std::weak_ptr<AXInputTargetSampler> weak = weak_from_this();
  queue_.async([weak] {
    if (auto self = weak.lock()) self->refreshPointer();
  });
}

void AXInputTargetSampler::pointerMoved(Point point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  std::unique_lock<std::mutex> g(lock_);
  if (!active_) return;
  close(pointer_, o_.now());
  lastPoint_ = pendingPoint_ = point;
  if (pointerScheduled_) return;
  pointerScheduled_ = true;
  g.unlock();
  std::weak_ptr<AXInputTargetSampler> weak = weak_from_this();
  queue_.async([weak] {
    if (auto self = weak.lock()) self->refreshPointer();
  });
}

void AXInputTargetSampler::refreshPointer() {
  std::optional<int32_t> scope;
  bool active;
  {
    std::lock_guard<std::mutex> g(lock_);
    scope = scopePID_;
    active = active_;
  }
  if (active && o_.frontmostPID() != scope) refreshFocus();
  std::optional<Point> point;
  uint64_t rev;
  std::optional<int32_t> native;
  {
    std::lock_guard<std::mutex> g(lock_);
    point = pendingPoint_;
    pendingPoint_.reset();
    rev = revision_;
    active = active_;
    native = nativePID_;
  }
  auto front = active && point ? o_.frontmostPID() : std::nullopt;
  if (active && point && front && front == native) {
    auto owner = o_.reader->windowOwner(*point);
    if (owner && owner->pid == *native) {
      auto target = resolver_.resolve(*point, front, std::nullopt);
      if (target && target->pid == native && !target->windowID && target->persisted()) {
        int64_t t = o_.now();
        auto owner2 = o_.reader->windowOwner(*point);
        std::lock_guard<std::mutex> g(lock_);
        if (active_ && revision_ == rev && !pendingPoint_ && owner2 && owner2->pid == *native &&
            owner2->windowID == owner->windowID) {
          close(pointer_, t);
          TargetIdentity sampled = *target;
          sampled.windowID = owner->windowID;
          append(pointer_, Sample{sampled, t, point, std::nullopt});
        }
      }
    }
  }
  std::lock_guard<std::mutex> g(lock_);
  if (active_) {
    pointerScheduled_ = pendingPoint_.has_value();
    if (pointerScheduled_) {
      std::weak_ptr<AXInputTargetSampler> weak = weak_from_this();
      queue_.async([weak] {
        if (auto self = weak.lock()) self->refreshPointer();
      });
    }
  } else {
    pointerScheduled_ = false;
  }
}

void AXInputTargetSampler::contextChanged(int32_t pid, const std::string& name, int64_t at) {
  std::lock_guard<std::mutex> g(lock_);
  if (!active_) return;
  ++revision_;
  static const std::unordered_set<std::string> focusNames = {"AXFocusedUIElementChanged", "AXFocusedWindowChanged",
                                                             "AXWindowCreated",           "AXUIElementDestroyed",
                                                             "AXTitleChanged",            "AXLayoutChanged"};
  if (focusNames.count(name)) close(focus_, at, pid);
  if (name == "AXFocusedWindowChanged" || name == "AXWindowCreated") {
    nativePID_.reset();
    scopePID_.reset();
  }
  close(pointer_, at, pid);
  schedulePointer();
}

void AXInputTargetSampler::observeInput(const RecordedEvent& event) {
  std::lock_guard<std::mutex> g(lock_);
  if (!active_) return;
  if (event.kind == EventKind::keyDown) {
    const std::string key = event.key.value_or("");
    bool counts = event.key && (startsWith(key, "return|") || startsWith(key, "enter|") || startsWith(key, "tab|") ||
                                key.find("cmd") != std::string::npos);
    if (!counts) return;
  }
  ++revision_;
  close(focus_, event.timestampMs);
  close(pointer_, event.timestampMs);
  if (event.kind != EventKind::keyDown) lastPoint_.reset();
}

void AXInputTargetSampler::scrollObserved(int64_t at) {
  std::lock_guard<std::mutex> g(lock_);
  if (!active_) return;
  ++revision_;
  close(pointer_, at);
  lastPoint_.reset();
  pendingPoint_.reset();
}

std::optional<TargetIdentity> AXInputTargetSampler::target(const RecordedEvent& event) {
  std::lock_guard<std::mutex> g(lock_);
  if (!active_) return std::nullopt;
  bool keyMatch = false;
  if (event.kind == EventKind::keyDown) {
    const std::string key = event.key.value_or("");
    if (!event.key || !(startsWith(key, "return|") || startsWith(key, "enter|"))) return std::nullopt;
    keyMatch = true;
  }
  const auto& samples = keyMatch ? focus_ : pointer_;
  for (auto& s : samples) {
    int64_t age = event.timestampMs - s.at;
    if (age < 0 || age > kMatchWindowMs) continue;
    if (s.until && event.timestampMs >= *s.until) continue;
    if (event.target && event.target->windowID && s.target.windowID != event.target->windowID) continue;
    if (keyMatch) {
      if (s.target.pid) {
        if (!event.target || event.target->pid != s.target.pid) continue;
      } else if (event.target && event.target->pid) {
        continue;
      }
    } else {
      if (!s.point || !event.x || !event.y) continue;
      if (!(std::fabs(*event.x - s.point->x) < 0.5) || !(std::fabs(*event.y - s.point->y) < 0.5)) continue;
    }
    return s.target;
  }
  return std::nullopt;
}

}  // namespace rr
