#include "MacCapture/ax_primer.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "MacCapture/application_context.hpp"
#include "platform/desktop/app_identity.hpp"
#include "MacCapture/ax_notifications.hpp"
#include "base/environment.hpp"
#include "base/time.hpp"

namespace rr {

namespace pd = platform::desktop;

// Observation -------------------------------------------------------------------------------

namespace {
void ignoreNotification(const pd::AXObserverRef&, const pd::AXElementRef&, const std::string&) {}
}  // namespace

const std::vector<std::string>& SystemAXPrimingObservation::notifications() {
  static const std::vector<std::string> names = {"AXFocusedUIElementChanged", "AXFocusedWindowChanged", "AXApplicationActivated",
                                                 "AXApplicationDeactivated",  "AXApplicationHidden",    "AXApplicationShown",
                                                 "AXWindowCreated",           "AXWindowMoved",          "AXWindowResized",
                                                 "AXValueChanged"};
  return names;
}

std::shared_ptr<SystemAXPrimingObservation> SystemAXPrimingObservation::make(int32_t pid, std::shared_ptr<pd::AccessibilityBackend> ax,
                                                                             std::shared_ptr<pd::AXObserverBackend> observers) {
  std::shared_ptr<SystemAXPrimingObservation> o(new SystemAXPrimingObservation());
  o->app_ = AXElement{ax->application(pid)};
  o->observers_ = observers;
  ax->setMessagingTimeout(o->app_.raw, SystemAXReader::kMessagingTimeout);
  bool created = false;
  AXNotificationRunLoop::shared().sync([&] {
    pd::AXObserverRef observer;
    if (observers->createObserver(pid, &ignoreNotification, observer) != pd::axerr::success || !observer) return;
    o->observer_ = observer;
    observers->schedule(observer, AXNotificationRunLoop::shared().runLoop());
    bool remote = observers->hasRemoteCheckingRegistration();
    for (auto& name : notifications()) {
      int result = remote ? observers->addNotificationCheckingRemote(observer, o->app_.raw, name)
                          : observers->addNotification(observer, o->app_.raw, name);
      if (result == pd::axerr::success) o->registered_.push_back(name);
    }
    created = true;
  });
  if (!created) return nullptr;
  return o;
}

void SystemAXPrimingObservation::stopOnThread() {
  if (!observer_) return;
  for (auto& name : registered_) observers_->removeNotification(observer_, app_.raw, name);
  observers_->unschedule(observer_, AXNotificationRunLoop::shared().runLoop());
  registered_.clear();
  observer_ = pd::AXObserverRef();
}

void SystemAXPrimingObservation::stop() {
  AXNotificationRunLoop::shared().sync([this] { stopOnThread(); });
}

SystemAXPrimingObservation::~SystemAXPrimingObservation() { stop(); }

// Primer ------------------------------------------------------------------------------------

AXAccessibilityPrimer::AXAccessibilityPrimer(Operations operations, std::function<bool(const Target&)> isAllowed,
                                             std::function<void(const RecordedEvent&)> diagnosticSink)
    : ops_(std::move(operations)), isAllowed_(std::move(isAllowed)), diagnosticSink_(std::move(diagnosticSink)) {
  if (!ops_.wait) ops_.wait = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
}

AXAccessibilityPrimer::~AXAccessibilityPrimer() { stop(); }

bool AXAccessibilityPrimer::isEnabled(const std::map<std::string, std::string>& environment) {
  for (const char* name : {"VEXA_RR_AX_PRIMING", "VEXA_RR_ELECTRON_ACCESSIBILITY"}) {
    auto it = environment.find(name);
    if (it != environment.end() && it->second == "0") return false;
  }
  return true;
}

bool AXAccessibilityPrimer::enabledByEnvironment() {
  return isEnabled(base::processEnvironment());
}

bool AXAccessibilityPrimer::isChromiumBrowser(const std::optional<std::string>& id) {
  if (!id) return false;
  if (*id == "com.google.chrome.for.testing") return true;
  // Linux desktop-entry ids; the Flatpak ids follow the prefixes below.
  static const std::set<std::string> linuxIds = {
      "google-chrome",  "google-chrome-beta",  "google-chrome-unstable", "chromium",
      "chromium-browser", "chromium_chromium", "microsoft-edge",         "microsoft-edge-beta",
      "microsoft-edge-dev", "com.microsoft.Edge", "brave-browser",       "brave-browser-beta",
      "brave-browser-nightly", "brave_brave",   "vivaldi-stable",         "opera",
      "com.opera.Opera"};
  if (linuxIds.count(*id)) return true;
  static const char* prefixes[] = {"com.google.Chrome",       "com.microsoft.edgemac", "com.brave.Browser",
                                   "com.vivaldi.Vivaldi",     "com.operasoftware.Opera", "org.chromium.Chromium",
                                   "company.thebrowser.Browser"};
  for (const char* p : prefixes) {
    std::string prefix = p;
    if (*id == prefix || id->rfind(prefix + ".", 0) == 0) return true;
  }
  return false;
}

bool AXAccessibilityPrimer::prepare(int32_t pid, AXPrimingReason reason, const std::function<bool()>& isCurrent) {
  if (pid <= 0 || !isCurrent()) return false;
  auto launch = ops_.currentLaunchDate(pid);
  if (!launch) return false;
  uint64_t token;
  std::optional<Target> cached;
  {
    std::lock_guard<std::mutex> g(lock_);
    token = generation_;
    if (auto it = attempted_.find(pid); it != attempted_.end() && it->second == *launch) return false;
    if (auto it = targets_.find(pid); it != targets_.end()) cached = it->second;
  }
  std::optional<Target> target;
  if (reason != AXPrimingReason::missingWindow && cached && cached->launchDate == *launch) target = cached;
  else target = ops_.targetInfo(pid);
  if (!target) return false;
  if (target->pid != pid || target->launchDate != *launch || ops_.currentLaunchDate(pid) != launch || !isCurrent()) return false;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (generation_ != token) return false;
    targets_[pid] = *target;
  }
  bool eligible = target->regular;
  switch (reason) {
    case AXPrimingReason::initialObservation: eligible = eligible && target->isElectron; break;
    case AXPrimingReason::missingWebArea:
      eligible = eligible && !target->isElectron && isChromiumBrowser(target->app.bundleIdentifier);
      break;
    case AXPrimingReason::missingWindow: eligible = eligible && target->hasWindow; break;
  }
  if (!eligible || !isAllowed_(*target)) return false;
  std::shared_ptr<AXPrimingObservation> removed;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (generation_ != token) return false;
    if (auto it = attempted_.find(pid); it != attempted_.end() && it->second == *launch) return false;
    attempted_[pid] = *launch;
    if (auto it = observations_.find(pid); it != observations_.end()) {
      removed = it->second;
      observations_.erase(it);
    }
  }
  if (removed) removed->stop();
  const int64_t launchDate = target->launchDate;
  auto current = [&] {
    if (!isCurrent() || ops_.currentLaunchDate(pid) != launchDate || !isAllowed_(*target)) return false;
    std::lock_guard<std::mutex> g(lock_);
    auto it = attempted_.find(pid);
    return generation_ == token && it != attempted_.end() && it->second == launchDate;
  };
  if (!current()) return false;
  bool manual = ops_.writeAttribute(pid, "AXManualAccessibility");
  if (!current()) return false;
  bool enhanced = ops_.writeAttribute(pid, "AXEnhancedUserInterface");
  if (!current()) return false;
  auto observation = ops_.makeObservation(pid);
  if (!current()) {
    if (observation) observation->stop();
    return false;
  }
  if (observation) {
    bool stored = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = attempted_.find(pid);
      if (generation_ == token && it != attempted_.end() && it->second == *launch) {
        observations_[pid] = observation;
        stored = true;
      }
    }
    if (!stored) {
      observation->stop();
      return false;
    }
  }
  if (!current()) {
    releaseObservation(pid, token, launchDate);
    return false;
  }
  ops_.wait(0.5);
  if (!current()) {
    releaseObservation(pid, token, launchDate);
    return false;
  }
  if (manual && enhanced && observation) return true;
  auto e = diagnosticEvent(EventSource::accessibility, kDiagnosticCode, kDiagnosticMessage, base::nowMs());
  TargetIdentity t;
  t.pid = pid;
  e.target = t;
  e.app = target->app;
  diagnosticSink_(e);
  return true;
}

void AXAccessibilityPrimer::releaseObservation(int32_t pid, uint64_t token, int64_t launchDate) {
  std::shared_ptr<AXPrimingObservation> observation;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = attempted_.find(pid);
    if (generation_ != token || it == attempted_.end() || it->second != launchDate) return;
    if (auto o = observations_.find(pid); o != observations_.end()) {
      observation = o->second;
      observations_.erase(o);
    }
  }
  if (observation) observation->stop();
}

void AXAccessibilityPrimer::stop() {
  std::map<int32_t, std::shared_ptr<AXPrimingObservation>> taken;
  {
    std::lock_guard<std::mutex> g(lock_);
    ++generation_;
    taken.swap(observations_);
    attempted_.clear();
    targets_.clear();
  }
  for (auto& [pid, o] : taken) o->stop();
}

AXAccessibilityPrimer::Operations AXAccessibilityPrimer::systemOperations(std::shared_ptr<pd::AccessibilityBackend> ax,
                                                                          std::shared_ptr<pd::AXObserverBackend> observers,
                                                                          std::shared_ptr<pd::WindowServer> windows,
                                                                          std::shared_ptr<pd::Workspace> workspace) {
  Operations ops;
  auto launchDate = [workspace](int32_t pid) -> std::optional<int64_t> {
    auto app = workspace->application(pid);
    if (!app || app->terminated || !app->launchDateMs) return std::nullopt;
    return app->launchDateMs;
  };
  ops.currentLaunchDate = launchDate;
  ops.targetInfo = [workspace, windows](int32_t pid) -> std::optional<Target> {
    if (pid <= 0) return std::nullopt;
    auto app = workspace->application(pid);
    if (!app || app->terminated || !app->launchDateMs) return std::nullopt;
    Target t;
    t.pid = pid;
    t.launchDate = *app->launchDateMs;
    if (app->bundlePath && app->bundlePath->size() > 8 &&
        app->bundlePath->compare(app->bundlePath->size() - 8, 8, ".desktop") == 0) {
      // A desktop entry: Electron shows in the folder of the program the process runs.
      if (auto program = pd::ProcessFiles{}.executable(pid))
        t.isElectron = AppFrameworks::inspectProgramFolder(std::filesystem::path(*program).parent_path().string()).isElectron;
    } else if (app->bundlePath) {
      t.isElectron = AppFrameworks::inspect(*app->bundlePath).isElectron;
    }
    if (auto list = windows->allWindows())
      for (auto& w : *list)
        if (w.ownerPID == pid && w.layer == 0 && w.number && *w.number != 0 && w.bounds && w.bounds->width > 1 &&
            w.bounds->height > 1)
          t.hasWindow = true;
    t.app = EventApp{app->bundleIdentifier, app->localizedName};
    t.regular = app->regular;
    return t;
  };
  ops.writeAttribute = [ax](int32_t pid, const std::string& name) {
    if (name != "AXManualAccessibility" && name != "AXEnhancedUserInterface") return false;
    auto app = ax->application(pid);
    ax->setMessagingTimeout(app, SystemAXReader::kMessagingTimeout);
    return ax->setAttribute(app, name, pd::AXValue(true)) == pd::axerr::success;
  };
  ops.makeObservation = [ax, observers](int32_t pid) -> std::shared_ptr<AXPrimingObservation> {
    return SystemAXPrimingObservation::make(pid, ax, observers);
  };
  ops.wait = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  return ops;
}

}  // namespace rr
