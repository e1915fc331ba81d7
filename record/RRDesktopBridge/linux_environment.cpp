#include "RRDesktopBridge/linux_environment.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "MacCapture/application_context.hpp"
#include "MacCapture/ax_application_windows.hpp"
#include "MacCapture/ax_capture_observer.hpp"
#include "MacCapture/ax_input_target_sampler.hpp"
#include "MacCapture/ax_primer.hpp"
#include "MacCapture/ax_reading.hpp"
#include "MacCapture/ax_window_watcher.hpp"
#include "MacCapture/browser_window_mapper.hpp"
#include "MacCapture/event_tap_recorder.hpp"
#include "MacCapture/focus_timeline.hpp"
#include "MacCapture/followed_application_context.hpp"
#include "MacCapture/recording_coordinator.hpp"
#include "MacCapture/recording_permissions.hpp"
#include "MacCapture/text_evidence.hpp"
#include "MacCapture/tessaline_capture_source.hpp"
#include "RRDesktopBridge/headless_environment.hpp"
#include "RRDesktopBridge/notification_client.hpp"
#include "RRDesktopBridge/overlay_controls.hpp"
#include "RecordReplayCore/event_surface.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "base/environment.hpp"
#include "platform/desktop/desktop_model.hpp"
#ifdef VEXA_RR_WITH_ATSPI
#include "platform/desktop/atspi/accessibility_bus.hpp"
#include "platform/desktop/atspi/atspi_event_feed.hpp"
#endif
#include "platform/desktop/x11/x11_display.hpp"
#include "platform/event_tap/event_tap.hpp"
#include "platform/event_tap/xrecord.hpp"

namespace rr {
namespace {

namespace pd = platform::desktop;
namespace et = platform::event_tap;

// X input names no receiving process; keys go to the client grabbing the keyboard, else
// to the application holding the focus, as the tap's target process field says elsewhere.
RecordedEvent withKeyTarget(RecordedEvent e, const std::function<std::optional<int32_t>()>& receiver) {
  if (e.kind != EventKind::keyDown && e.kind != EventKind::keyUp) return e;
  if (e.target && e.target->pid) return e;
  if (auto pid = receiver()) {
    if (!e.target) e.target = TargetIdentity{};
    e.target->pid = pid;
  }
  return e;
}

// The frontmost application, asked of the window server only when the input focus may
// have moved since it was last asked (asking takes several requests, and it is wanted for
// every key and every poll).
struct KeptFrontmost {
  std::mutex m;
  std::optional<uint64_t> changes;
  std::optional<int32_t> pid;

  std::optional<int32_t> get(const std::function<std::optional<uint64_t>()>& focusChanges,
                             const std::function<std::optional<int32_t>()>& ask) {
    const auto now = focusChanges ? focusChanges() : std::nullopt;
    if (!now) return ask();
    {
      std::lock_guard<std::mutex> g(m);
      if (changes == now) return pid;
    }
    auto answer = ask();
    std::lock_guard<std::mutex> g(m);
    changes = now;
    pid = answer;
    return answer;
  }
};

// What the desktop application's processes are, kept while no client that showed windows
// came or went (each answer walks every window on the screen).
PidPredicate keptWhileUnchanged(PidPredicate ask, std::function<std::optional<uint64_t>()> changes) {
  struct Kept {
    std::mutex m;
    std::optional<uint64_t> at;
    std::map<int32_t, bool> answers;
  };
  return [ask = std::move(ask), changes = std::move(changes), kept = std::make_shared<Kept>()](int32_t pid) {
    const auto now = changes ? changes() : std::nullopt;
    if (!now) return ask(pid);
    {
      std::lock_guard<std::mutex> g(kept->m);
      if (kept->at != now) {
        kept->answers.clear();
        kept->at = now;
      }
      if (auto it = kept->answers.find(pid); it != kept->answers.end()) return it->second;
    }
    const bool answer = ask(pid);
    std::lock_guard<std::mutex> g(kept->m);
    if (kept->at == now) kept->answers[pid] = answer;
    return answer;
  };
}

void requireMainThread() {
  if (!platform::isMainThread()) std::abort();
}

}  // namespace

LinuxInputSource LinuxInputSource::xrecord() {
  return LinuxInputSource{[]() -> std::optional<std::string> {
                            // A busy server can refuse a connection for a moment; a few
                            // short retries keep that from failing the recording.
                            std::string why;
                            for (int attempt = 0; attempt < 5; ++attempt) {
                              if (et::xrecord::start({}, &why)) return std::nullopt;
                              // A display that answered and refused will refuse again.
                              if (et::isProcessTrusted()) break;
                              std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            }
                            return why;
                          },
                          [] { et::xrecord::stop(); }, [] { return et::xrecord::focusChanges(); },
                          [](std::function<void(const et::Event&)> f) { et::xrecord::setInputObserver(std::move(f)); }};
}

LinuxRecordingCapture::LinuxRecordingCapture(std::shared_ptr<RecordingService> session, LinuxDesktopServices desktop,
                                             LinuxInputSource input)
    : service_(std::move(session)), desktop_(std::move(desktop)), input_(std::move(input)) {
  requireMainThread();
  const auto pid = static_cast<int32_t>(::getpid());
  auto ws = desktop_.workspace;
  frontmost_ = [ws, changes = input_.focusChanges, kept = std::make_shared<KeptFrontmost>()]() {
    return kept->get(changes, [&ws]() -> std::optional<int32_t> {
      auto app = ws->frontmostApplication();
      if (!app) return std::nullopt;
      return app->pid;
    });
  };
  auto frontmost = frontmost_;
  auto reader = [d = desktop_] { return std::make_shared<SystemAXReader>(d.accessibility, d.windows); };
  auto service = service_;

  RecordingCoordinator::Options c;
  c.service = service;
  c.reader = reader();
  c.recorderPID = pid;
  const auto inAppBrowser = keptWhileUnchanged(inAppBrowserPredicate(ws), input_.focusChanges);
  c.inAppBrowserPID = inAppBrowser;
  context_ = std::make_shared<FollowedApplicationContext>(std::make_shared<SystemApplicationContextResolver>(
      reader(), AXApplicationWindows::systemWindowOwner(desktop_.windows), ws));
  c.contextResolver = context_;
  c.frontmostPID = frontmost;
  auto secureInput = std::make_shared<SystemSecureInputProbe>(desktop_.session);
  c.secureInputProbe = secureInput;
  c.secureInputPollMs = 250;
  FocusTimeline::Options focusOptions;
#ifdef VEXA_RR_WITH_ATSPI
  witness_ = std::make_shared<pd::atspi::FocusWitness>();
  focusOptions.answersInOrder = [witness = witness_](int32_t p) { return witness->answersInOrder(p); };
  // As long as a key of an application that reports its keys may wait for that report.
  focusOptions.confirm = [witness = witness_, wait = focusOptions.handledWaitMs](int32_t p) {
    return witness->stillFocused(p, std::chrono::milliseconds(wait));
  };
#endif
  focus_ = std::make_shared<FocusTimeline>(std::move(focusOptions));
  c.focusTimeline = focus_;
#ifdef VEXA_RR_WITH_ATSPI
  // Keys are plain text only where their field reports them; that is heard on the bus.
  evidence_ = std::make_shared<TextEvidence>();
  c.textEvidence = evidence_;
#endif
  coordinator_ = RecordingCoordinator::make(std::move(c));
  auto coordinator = coordinator_;

  AXInputTargetSampler::Options s;
  s.reader = reader();
  s.recorderPID = pid;
  s.workspace = ws;
  s.frontmostPID = frontmost;
  s.eligiblePID = inAppBrowser;
  auto sampler = AXInputTargetSampler::make(std::move(s));

  auto watcher = AXWindowWatcher::make(
      250, std::nullopt, 1000, [coordinator](const RecordedEvent& e) { coordinator->handleWindowEvent(e); },
      [service](int32_t p, const std::optional<EventApp>& app, const std::optional<EventWindow>& window) {
        if (!service->disposition(p, app, window).isRecord()) return true;
        // A browser window read before its page is (while it loads) has no address yet,
        // and its tree may show a filtered page's: under URL filters it waits for one.
        if (window && window->url) return false;
        const auto* id = app && app->bundleIdentifier ? &*app->bundleIdentifier : nullptr;
        if (!id || !surface::externalBrowserBundleIDs().count(*id)) return false;
        const auto filter = service->filter();
        return !filter.excludedURLDomains.empty() || !filter.blockedURLDomains.empty();
      });

  std::shared_ptr<AXPriming> primer;
  if (AXAccessibilityPrimer::enabledByEnvironment()) {
    primer = std::make_shared<AXAccessibilityPrimer>(
        AXAccessibilityPrimer::systemOperations(desktop_.accessibility, desktop_.observers, desktop_.windows, ws),
        [service](const AXAccessibilityPrimer::Target& t) {
          return service->disposition(t.pid, t.app, std::nullopt).isRecord();
        },
        [coordinator](const RecordedEvent& e) { coordinator->handleTapEvent(e); });
  }

  AXCaptureObserver::Options o;
  o.watcher = watcher;
  o.reader = reader();
  o.factory = [d = desktop_](int32_t p, SystemAXNotificationSource::Receive receive) {
    return std::make_shared<SystemAXNotificationSource>(p, std::move(receive), d.accessibility, d.observers);
  };
  o.frontmostPID = frontmost;
  o.recorderPID = pid;
  o.readinessRetryDelaysMs = AXCaptureObserver::productionRetryDelaysMs();
  o.appAccessibility = primer;
  o.allowWebArea = [service](int32_t p, const std::optional<std::string>& url) {
    return service->disposition(p, std::nullopt, EventWindow{std::nullopt, url}).isRecord();
  };
  o.onContextChange = [sampler](int32_t p, const std::string& name, int64_t at) { sampler->contextChanged(p, name, at); };
  o.sink = [coordinator](const RecordedEvent& e) { coordinator->handleWindowEvent(e); };
  o.workspace = ws;
  observer_ = AXCaptureObserver::make(std::move(o));

  auto observer = observer_;
  recorder_ = std::make_unique<MacEventTapRecorder>(
      sampler, [observer](ScrollCaptureHint hint) { observer->handleScroll(hint); },
      [coordinator, frontmost, secureInput](RecordedEvent e) {
        auto receiver = [&]() -> std::optional<int32_t> {
          if (auto owner = secureInput->ownerPID()) return owner;
          return frontmost();
        };
        coordinator->handleTapEvent(withKeyTarget(std::move(e), receiver));
      });
}

// The runtime stops every capture it started; this only keeps a dropped one from
// leaving the display's input listener behind.
LinuxRecordingCapture::~LinuxRecordingCapture() {
  if (inputStarted_ || recorder_->isRunning()) stop(true);
}

base::Result<void> LinuxRecordingCapture::start() {
  requireMainThread();
  // Without the session's input no tap can be made; the tap says why (no display is a
  // refused tap, a display that will not let us listen is missing listen access).
  if (!inputStarted_) {
    if (input_.start()) {
      if (auto r = recorder_->start(); !r.ok()) return r;
      recorder_->stop();
      return captureError(MacCaptureError::tapCreationFailed);
    }
    inputStarted_ = true;
  }
  // Inputs go into the focus timeline as they are read, before the tap sees them.
  if (input_.observe) input_.observe([focus = focus_](const et::Event& e) { focus->noteInput(e); });
  if (auto r = recorder_->start(); !r.ok()) {
    if (input_.observe) input_.observe(nullptr);
    input_.stop();
    inputStarted_ = false;
    return r;
  }
  pumpTap();
  followFocus();
#ifdef VEXA_RR_WITH_ATSPI
  // A recorder that was killed could not put back what it asked for; left on, this
  // recording would take it for the user's own setting.
  pd::recoverAccessibilityRequests();
#endif
  observer_->start();
  auto ws = desktop_.workspace;
  auto windows = desktop_.windows;
  auto screens = desktop_.screens;
  browser_ = TessalineCaptureSource::make(
      *service_, coordinator_, base::processEnvironment(),
      [windows, ws, screens] {
        std::vector<DisplayInfo> displays;
        if (screens)
          for (const auto& r : screens()) displays.push_back({r, 1});
        return BrowserWindowMapper::systemWindows(*windows, *ws, displays);
      },
      [ws](int32_t p) { return BrowserWindowMapper::systemLaunchDate(*ws, p); });
  if (browser_) browser_->start();
  return {};
}

// The tap answers on the main thread's run loop, and the main queue is the only thing Node
// pumps there: each delivery to that loop queues one drain of it on the main queue, so an
// idle recording wakes nobody (a polling timer cost ~2% of a core).
struct LinuxRecordingCapture::TapPump {
  std::atomic<bool> live{true};
  std::atomic<bool> queued{false};
};

void LinuxRecordingCapture::pumpTap() {
  pump_ = std::make_shared<TapPump>();
  et::RunLoop::current().setWakeHandler([pump = pump_] {
    if (pump->queued.exchange(true)) return;
    platform::Queue::main().async([pump] {
      // Cleared first: a delivery during the drain queues the next one.
      pump->queued = false;
      if (pump->live) et::RunLoop::current().runInMode(0, false);
    });
  });
  et::RunLoop::current().runInMode(0, false);
}

// What the accessibility bus reports, as it comes: focus changes into the timeline keys
// are looked up in, and every application's events to keep its context current. A focus
// report's own element decides whether it is a secure field: by the time it is read again
// the focus may have moved on. Its fuller identity is read off the pump thread and kept
// only when it is still that kind of element.
struct LinuxRecordingCapture::FocusFeed {
#ifdef VEXA_RR_WITH_ATSPI
  platform::Queue targets = platform::Queue::serial(platform::queueLabel("focus-targets"));
  std::unique_ptr<pd::atspi::EventFeed> feed;
  std::function<void()> listenWhenReady;  // runs on `targets`
  platform::DelayedWork retry;

  // A read finds the element focused when it runs, not the one a change reported: of the
  // changes of one application waiting for their read only the latest is worth it. One
  // drain at a time reads them, so a flood of focus changes queues no backlog (which a
  // stop would have to wait out).
  struct Wanted {
    uint64_t change = 0;
    std::optional<std::string> role;
  };
  struct Reads {
    std::mutex m;
    std::map<int32_t, Wanted> wanted;
    bool draining = false;
    bool closed = false;
  };
  std::shared_ptr<Reads> reads = std::make_shared<Reads>();

  // No read of an element outlives the capture (nor runs while the process exits).
  void close() {
    {
      std::lock_guard<std::mutex> g(reads->m);
      reads->closed = true;
      reads->wanted.clear();
    }
    feed.reset();
    targets.sync([this] { retry.cancel(); });
  }
#else
  void close() {}
#endif
};

#ifdef VEXA_RR_WITH_ATSPI
namespace {
// Typing, selecting, moving the caret and moving change no window, title or focus.
bool changesContext(std::string_view type) {
  for (std::string_view quiet : {"object:text-changed", "object:text-selection-changed", "object:text-caret-moved",
                                 "object:value-changed", "object:property-change:accessible-value",
                                 "object:selection-changed", "object:bounds-changed"})
    if (type.substr(0, quiet.size()) == quiet) return false;
  return true;
}
}  // namespace
#endif

void LinuxRecordingCapture::followFocus() {
  focusFeed_ = std::make_shared<FocusFeed>();
#ifdef VEXA_RR_WITH_ATSPI
  auto resolver = std::make_shared<AXTargetResolver>(
      std::make_shared<SystemAXReader>(desktop_.accessibility, desktop_.windows), static_cast<int32_t>(::getpid()));
  auto queue = focusFeed_->targets;
  auto reads = focusFeed_->reads;
  auto drain = [timeline = focus_, resolver, reads] {
    for (;;) {
      int32_t pid = 0;
      FocusFeed::Wanted wanted;
      {
        std::lock_guard<std::mutex> g(reads->m);
        if (reads->closed || reads->wanted.empty()) {
          reads->draining = false;
          return;
        }
        auto it = reads->wanted.begin();
        pid = it->first;
        wanted = std::move(it->second);
        reads->wanted.erase(it);
      }
      auto read = resolver->focused(pid, std::nullopt);
      if (wanted.role && read.role == wanted.role) timeline->setTarget(wanted.change, std::move(read));
    }
  };
  focusFeed_->feed = std::make_unique<pd::atspi::EventFeed>(
      [timeline = focus_, evidence = evidence_, context = context_, queue, reads, drain](const pd::atspi::HeardEvent& e) {
        if (e.pid <= 0) return;
        context->heard(e.pid, changesContext(e.type));
        if (e.inserted) {
          evidence->noteInserted(e.pid, e.element, e.insertedSecure, e.insertedEditable, *e.inserted);
          return;
        }
        if (!e.focusedRole) return;
        FocusTimeline::Focus focus;
        focus.pid = e.pid;
        focus.target.pid = e.pid;
        // An element whose kind cannot be read may be a password field.
        if (!e.focusedRole->empty()) focus.target.role = *e.focusedRole;
        focus.secure = e.focusedRole->empty() || *e.focusedRole == "AXSecureTextField";
        focus.reportsKeys = e.reportsKeys;
        const auto change = timeline->noteFocus(focus);
        evidence->noteFocus(e.pid, e.element, focus.secure, change);
        bool start = false;
        {
          std::lock_guard<std::mutex> g(reads->m);
          if (reads->closed) return;
          reads->wanted[e.pid] = FocusFeed::Wanted{change, focus.target.role};
          start = !std::exchange(reads->draining, true);
        }
        if (start) queue.async(drain);
      },
      [timeline = focus_](uint32_t serverTime, uint32_t keycode) { timeline->noteHandled(serverTime, keycode); },
      witness_);
  // Listening starts once the bus has answered (it may still be connecting), with the
  // focus of that moment: reported changes follow from there.
  std::weak_ptr<FocusFeed> weak = focusFeed_;
  focusFeed_->listenWhenReady = [weak, ready = desktop_.accessibilityBusReady, timeline = focus_,
                                 evidence = evidence_, resolver, frontmost = frontmost_] {
    auto feed = weak.lock();
    if (!feed || !ready) return;
    if (!ready()) {
      feed->retry = feed->targets.asyncAfter(std::chrono::milliseconds(100), [weak] {
        if (auto f = weak.lock()) f->listenWhenReady();
      });
      return;
    }
    feed->feed->listen();
    const auto pid = frontmost ? frontmost() : std::nullopt;
    if (!pid) return;
    auto read = resolver->focused(*pid, std::nullopt);
    // Only an element read in full tells what it is.
    if (!read.role) return;
    FocusTimeline::Focus focus;
    focus.pid = *pid;
    focus.secure = read.role == "AXSecureTextField" || read.subrole == "AXSecureTextField";
    focus.reportsKeys = pd::atspi::applicationReportsKeys(*pid);
    focus.target = std::move(read);
    const bool secure = focus.secure;
    // Which element this is on the bus is not read: the first insertion tells.
    evidence->noteFocus(*pid, std::string(), secure, timeline->noteFocus(std::move(focus)));
  };
  queue.async([weak] {
    if (auto f = weak.lock()) f->listenWhenReady();
  });
#endif
}

void LinuxRecordingCapture::stop(bool discard) {
  if (stopped_) return;
  stopped_ = true;
  requireMainThread();
  // Input that reached the run loop since the last pump is still the user's: hand it to
  // the tap before the tap goes (removing it would pass those events by unrecorded).
  if (recorder_->isRunning()) et::RunLoop::current().runInMode(0, false);
  if (pump_) {
    pump_->live = false;
    et::RunLoop::current().setWakeHandler(nullptr);
  }
  recorder_->stop();
  if (input_.observe) input_.observe(nullptr);
  if (inputStarted_) input_.stop();
  inputStarted_ = false;
  observer_->stop();
#ifdef VEXA_RR_WITH_ATSPI
  // The primer's requests end with the recording that made them.
  pd::withdrawAccessibilityRequests();
#endif
  if (browser_) browser_->stop(discard);
  coordinator_->drainAndFlush(discard);
  if (focusFeed_) focusFeed_->close();
  focusFeed_.reset();
  browser_.reset();
}

bool LinuxEnvironment::available() {
  for (const char* name :
       {"VEXA_RR_HEADLESS_CONTROLS", "VEXA_RR_HEADLESS_TIME_LIMIT_SECONDS", "VEXA_RR_HEADLESS_ACCESSIBILITY"}) {
    if (std::getenv(name)) return false;
  }
  return pd::x11::openDisplay() != nullptr;
}

bool LinuxEnvironment::accessibilityTrusted() {
#ifdef VEXA_RR_WITH_ATSPI
  return pd::accessibilityBusEnabled();
#else
  return false;
#endif
}

std::optional<bool> LinuxEnvironment::accessibilityGranted() {
#ifdef VEXA_RR_WITH_ATSPI
  return pd::accessibilityBusStatus();
#else
  return std::nullopt;
#endif
}

LinuxEnvironment::Trust LinuxEnvironment::chosenTrust() {
  return available() ? accessibilityTrusted : HeadlessEnvironment::accessibilityTrusted;
}

LinuxEnvironment::Factory LinuxEnvironment::chosen() { return available() ? make : HeadlessEnvironment::make; }

RecordingRuntimeEnvironment LinuxEnvironment::make() {
  RecordingRuntimeEnvironment env;
  env.makeCapture = [](const std::shared_ptr<RecordingService>& service) {
    return std::make_shared<LinuxRecordingCapture>(service, LinuxDesktopServices::live(), LinuxInputSource::xrecord());
  };
  // The bar and the glow on the X display.
  env.controls = std::make_shared<OverlayRecordingControls>();
  env.scheduleLimit = [](double s, std::function<void()> onExpire) -> std::shared_ptr<RecordingDeadline> {
    return std::make_shared<MainQueueDeadline>(s, std::move(onExpire));
  };
  env.notificationClient =
      std::make_shared<VexaWorkNotificationClient>(VexaWorkNotificationClient::runnerPath(base::processEnvironment()));
  env.recorderPID = static_cast<std::int32_t>(::getpid());
  return env;
}

}  // namespace rr
