#include "MacCapture/recording_coordinator.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "RRCaptureRuntime/capture_values.hpp"
#include "RecordReplayCore/event_surface.hpp"
#include "base/time.hpp"

namespace rr {

namespace {

bool isPointerKind(EventKind kind) {
  return kind == EventKind::mouseClick || kind == EventKind::mouseDoubleClick || kind == EventKind::mouseContextMenu;
}

std::chrono::milliseconds ms(int64_t v) { return std::chrono::milliseconds(v); }

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::shared_ptr<RecordingCoordinator> RecordingCoordinator::make(Options options) {
  std::shared_ptr<RecordingCoordinator> c(new RecordingCoordinator(std::move(options)));
  if (c->secureInputProbe_) c->startSecureInputTimer();
  return c;
}

RecordingCoordinator::RecordingCoordinator(Options o)
    : service_(std::move(o.service)),
      resolver_(o.reader, o.recorderPID, o.inAppBrowserPID),
      contextResolver_(std::move(o.contextResolver)),
      webAreaProbe_(o.reader),
      recorderPID_(o.recorderPID),
      frontmostPID_(std::move(o.frontmostPID)),
      queue_(platform::Queue::serial("ai.vexa.record-replay.coordinator")),
      idleTextFlushMs_(o.idleTextFlushMs ? std::max<int64_t>(*o.idleTextFlushMs, 1) : 1300),
      secureInputProbe_(std::move(o.secureInputProbe)),
      secureInputPollMs_(std::max<int64_t>(o.secureInputPollMs, 10)),
      focusTimeline_(std::move(o.focusTimeline)),
      textEvidence_(std::move(o.textEvidence)) {
  if (auto latest = service_->latest()) captureSessionID_ = latest->id;
}

RecordingCoordinator::~RecordingCoordinator() {
  secureInputTimer_.cancel();
  browserFlushTimer_.cancel();
  idleFlush_.cancel();
}

// Timers re-arm themselves on the queue; each tick holds the coordinator weakly.
void RecordingCoordinator::startSecureInputTimer() {
  secureInputTimerLive_ = true;
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  queue_.async([weak] {
    if (auto self = weak.lock(); self && self->secureInputTimerLive_) {
      self->pollSecureInput();
      self->scheduleSecurePoll();
    }
  });
}

void RecordingCoordinator::scheduleSecurePoll() {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  secureInputTimer_ = queue_.asyncAfter(ms(secureInputPollMs_), [weak] {
    if (auto self = weak.lock(); self && self->secureInputTimerLive_) {
      self->pollSecureInput();
      self->scheduleSecurePoll();
    }
  });
}

void RecordingCoordinator::scheduleBrowserFlush() {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  browserFlushTimer_ = queue_.asyncAfter(ms(100), [weak] {
    if (auto self = weak.lock(); self && self->browserFusion_) {
      self->flushBrowser(false);
      self->scheduleBrowserFlush();
    }
  });
}

void RecordingCoordinator::handleTapEvent(RecordedEvent event) {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  queue_.async([weak, e = std::move(event)] {
    if (auto self = weak.lock()) self->handleTap(e);
  });
}

void RecordingCoordinator::handleWindowEvent(RecordedEvent event) {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  queue_.async([weak, e = std::move(event)] {
    if (auto self = weak.lock()) self->ingestContext(self->enrichContext(e));
  });
}

void RecordingCoordinator::handleBrowserEvent(BrowserCaptureEvent event, std::optional<BrowserNativeBinding> binding) {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  queue_.async([weak, e = std::move(event), b = std::move(binding)] {
    if (auto self = weak.lock()) self->browserEvent(e, b);
  });
}

void RecordingCoordinator::setBrowserCaptureActive(bool active, bool discard) {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  queue_.async([weak, active, discard] {
    if (auto self = weak.lock()) self->browserActive(active, discard);
  });
}

void RecordingCoordinator::setPageAddresses(std::shared_ptr<BrowserPageAddresses> addresses) {
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  queue_.async([weak, a = std::move(addresses)] {
    if (auto self = weak.lock()) self->pageAddresses_ = a;
  });
}

void RecordingCoordinator::drainAndFlush(bool discard) {
  queue_.sync([&] {
    secureInputTimerLive_ = false;
    secureInputTimer_.cancel();
    ++idleFlushGeneration_;
    idleFlush_.cancel();
    browserFlushTimer_.cancel();
    if (discard) {
      browserCaptureDiscarded_ = true;
      pendingPress_.reset();
      keyboard_.resetPending();
      keyboard_.pendingTarget.reset();
      keyboard_.pendingApp.reset();
      keyboard_.pendingWindow.reset();
      keyboard_.pendingSecure = false;
      heldContextEvents_.clear();
      if (browserFusion_) browserFusion_->discard();
      browserFusion_.reset();
      return;
    }
    resolvePendingPressAsClick();
    flushPendingText();
    releaseHeldContextEvents();
    flushBrowser(true);
    browserFusion_.reset();
  });
}

std::optional<RecordingCoordinator::DecodedStroke> RecordingCoordinator::decodeStroke(
    const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  const auto bar = key->find('|');
  if (bar == std::string::npos) return std::nullopt;
  std::string name = key->substr(0, bar);
  std::string rest = key->substr(bar + 1);
  std::optional<std::string> printable;
  std::string mods = rest;
  if (auto c = rest.find("char:"); c != std::string::npos) {
    printable = rest.substr(c + 5);
    mods = rest.substr(0, c);
  }
  std::vector<std::string> modifiers;
  std::size_t start = 0;
  while (start <= mods.size()) {
    auto comma = mods.find(',', start);
    if (comma == std::string::npos) comma = mods.size();
    if (comma > start) modifiers.push_back(mods.substr(start, comma - start));
    start = comma + 1;
  }
  return DecodedStroke{std::move(name), std::move(printable), std::move(modifiers)};
}

std::vector<RecordedEvent> RecordingCoordinator::events(const KeyboardReducer::Output& output) {
  return output.events();
}

// The recording controls take clicks (Done, Pause) that are not the user's work.
bool RecordingCoordinator::onRecorderControls(const RecordedEvent& event) const {
  if (!isPointerKind(event.kind) || !event.x || !event.y) return false;
  const auto ids = ControlsWindowIDs::shared().values();
  if (event.target && event.target->windowID && ids.count(*event.target->windowID)) return true;
  for (uint32_t id : ids) {
    auto frame = resolver_.reader->windowBounds(id);
    if (frame && *event.x >= frame->x && *event.x < frame->x + frame->width && *event.y >= frame->y &&
        *event.y < frame->y + frame->height)
      return true;
  }
  // The glow lets clicks through to a window behind it; with none there, the click hit
  // the glow itself.
  const Point point{*event.x, *event.y};
  return resolver_.reader->glowWindow(point) && !resolver_.reader->windowOwner(point, resolver_.recorderPID);
}

void RecordingCoordinator::handleTap(RecordedEvent event) {
  if (onRecorderControls(event)) return;
  switch (event.kind) {
    case EventKind::mouseUp: finishPress(event); return;
    case EventKind::keyUp: return;
    case EventKind::debugError: ingestContext(std::move(event)); return;
    default: break;
  }
  const auto focus = focusAtKey(event);
  RecordedEvent targeted;
  if (focus) {
    // The element that had the focus when the key was typed, not the one that has it now.
    targeted = event;
    targeted.capturedTarget.reset();
    if (focus->focus) {
      targeted.target = focus->focus->target;
      targeted.target->pid = focus->focus->pid;
    }
  } else {
    targeted = enrichTarget(event);
  }
  auto enriched = enrichContext(std::move(targeted));
  if (enriched.kind == EventKind::keyDown) {
    if (auto stroke = decodeStroke(enriched.key)) {
      keyboardPath(enriched, *stroke, (focus && focus->secure) || (!focus && inBrowserUnread(enriched)));
      return;
    }
  }
  resolvePendingPressAsClick();
  flushPendingText();
  auto classified = classifySurface(std::move(enriched));
  if (classified.kind == EventKind::mouseClick && classified.mouseButton == "left") {
    pendingPress_ = std::move(classified);
    return;
  }
  ingestNative(classified);
}

std::optional<FocusTimeline::Decision> RecordingCoordinator::focusAtKey(const RecordedEvent& event) {
  if (!focusTimeline_ || event.kind != EventKind::keyDown || !event.input) return std::nullopt;
  const auto pid = event.target ? event.target->pid : std::nullopt;
  if (!pid || *pid == recorderPID_ || !focusTimeline_->knows(*pid)) return std::nullopt;
  auto decision = focusTimeline_->decide(*event.input, *pid);
  if (!textEvidence_) return decision;
  auto& last = lastKeys_[*pid];
  // Inputs that may move the focus count for the next character typed.
  last.moves += focusTimeline_->movesBetween(last.serial, event.input->serial);
  last.serial = event.input->serial;
  const auto stroke = decodeStroke(event.key);
  if (!stroke) return decision;
  const auto& [name, printable, modifiers] = *stroke;
  // Shortcuts and Return type nothing into a field.
  if (!modifiers.empty() || !printable || printable->empty() || name == "return" || name == "enter") return decision;
  const bool control = std::all_of(printable->begin(), printable->end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  // Tab and the like insert nothing either: they go where the key before them went.
  if (control) return last.decision ? *last.decision : decision;
  const auto readAt = focusTimeline_->readAtMs(event.input->serial);
  std::vector<TextEvidence::Later> later;
  for (auto& in : focusTimeline_->inputsAfter(event.input->serial, 64)) later.push_back({std::move(in.text), in.moves, in.readAtMs});
  const auto verdict =
      textEvidence_->match(*pid, *printable, readAt.value_or(steadyMs()), std::exchange(last.moves, 0), later);
  FocusTimeline::Decision out;
  if (verdict.change) out.focus = focusTimeline_->change(*verdict.change);
  if (!out.focus) out.focus = decision.focus;
  out.secure = !verdict.plain;
  last.decision = out;
  return out;
}

// A browser (or an application that shows pages) whose page is not on the accessibility
// bus tells nothing of its fields: its keys may be a password's.
bool RecordingCoordinator::inBrowserUnread(const RecordedEvent& enriched) const {
  if (!textEvidence_ || enriched.kind != EventKind::keyDown) return false;
  const auto bundle = enriched.app ? enriched.app->bundleIdentifier : std::nullopt;
  return bundle && surface::externalBrowserBundleIDs().count(*bundle);
}

void RecordingCoordinator::keyboardPath(const RecordedEvent& enriched, const DecodedStroke& stroke, bool secure) {
  resolvePendingPressAsClick();
  const auto& [name, printable, modifiers] = stroke;
  auto output = keyboard_.keyDown(name, printable, modifiers, enriched.timestampMs, enriched.target, enriched.app,
                                  enriched.window, secure || isSecureStroke(enriched));
  for (auto e : events(output)) {
    if (e.kind == EventKind::keyboardSubmit || e.kind == EventKind::keyboardShortcut)
      e.capturedTarget = enriched.capturedTarget;
    const auto kind = e.kind;
    ingestNative(classifySurface(std::move(e)));
    if (kind == EventKind::keyboardTextInput) releaseHeldContextEvents();
  }
  scheduleIdleFlush();
}

void RecordingCoordinator::ingestNative(const RecordedEvent& event) {
  if (!captureSessionID_) return;
  if (!service_->isRecording(*captureSessionID_)) return;
  if (browserFusion_) {
    for (const auto& e : browserFusion_->ingestNative(event, base::nowMs())) (void)service_->ingest(e, captureSessionID_);
    return;
  }
  (void)service_->ingest(event, captureSessionID_);
}

void RecordingCoordinator::releaseHeldContextEvents() {
  if (heldContextEvents_.empty()) return;
  auto held = std::move(heldContextEvents_);
  heldContextEvents_.clear();
  for (const auto& e : held) ingestNative(e);
}

void RecordingCoordinator::ingestContext(RecordedEvent event) {
  std::optional<int64_t> earliest;
  if (keyboard_.hasPendingText()) earliest = keyboard_.pendingStartMs;
  if (pendingPress_) earliest = earliest ? std::min(*earliest, pendingPress_->timestampMs) : pendingPress_->timestampMs;
  if (!earliest || event.timestampMs < *earliest) {
    ingestNative(event);
    return;
  }
  heldContextEvents_.push_back(std::move(event));
  if (heldContextEvents_.size() >= kHeldContextLimit) {
    if (!pendingPress_) flushPendingText();
    else releaseHeldContextEvents();
  }
}

RecordedEvent RecordingCoordinator::enrichTarget(const RecordedEvent& event) const {
  RecordedEvent out = event;
  out.capturedTarget.reset();
  const auto& captured = event.capturedTarget;
  const auto& hint = event.target;
  const auto hintPID = hint ? hint->pid : std::nullopt;
  if (isPointerKind(event.kind)) {
    if (!event.x || !event.y || !std::isfinite(*event.x) || !std::isfinite(*event.y)) return out;
    const Point point{*event.x, *event.y};
    bool settled = false;
    if (captured) {
      auto owner = resolver_.reader->windowOwner(point, resolver_.recorderPID);
      if (owner && captured->pid && captured->windowID && *captured->pid == owner->pid &&
          *captured->windowID == owner->windowID && owner->pid != recorderPID_) {
        out.target = captured;
        settled = true;
      }
    }
    if (!settled) {
      if (auto found = resolver_.resolve(point, hintPID, hint ? hint->windowID : std::nullopt)) out.target = found;
    }
    const auto target = out.target;
    const auto reader = resolver_.reader;
    out.pointerOffset = PointerOffset::make(point, target, [&]() -> std::optional<Rect> {
      if (!target || !target->windowID) return std::nullopt;
      return reader->windowBounds(*target->windowID);
    });
    return out;
  }
  if (event.kind == EventKind::keyDown && captured) {
    bool use = false;
    if (!captured->pid) use = !hintPID;
    else use = hintPID && *hintPID == *captured->pid && *hintPID != recorderPID_;
    if (use) {
      out.target = captured;
      return out;
    }
  }
  if (event.kind == EventKind::keyDown || event.kind == EventKind::keyUp) {
    if (hintPID && *hintPID != recorderPID_) out.target = resolver_.focused(*hintPID, hint->windowID);
  }
  return out;
}

RecordedEvent RecordingCoordinator::enrichContext(RecordedEvent event) const {
  std::optional<int32_t> pid = event.target ? event.target->pid : std::nullopt;
  if (!pid && frontmostPID_) pid = frontmostPID_();
  if (!pid) return event;
  if (*pid == recorderPID_) {
    if (!event.target) event.target = TargetIdentity{};
    event.target->pid = pid;
    return event;
  }
  const int64_t readAtMs = base::nowMs();
  if (!event.app && contextResolver_) event.app = contextResolver_->application(*pid);
  if (!event.window && contextResolver_)
    event.window = contextResolver_->window(*pid, event.target ? event.target->windowID : std::nullopt);
  if (event.target && event.target->webAreaURL) {
    const auto bundle = event.app ? event.app->bundleIdentifier : std::nullopt;
    if (surface::isVexaWork(bundle) || (bundle && surface::externalBrowserBundleIDs().count(*bundle))) {
      EventWindow w;
      w.url = event.target->webAreaURL;
      w.title = event.window ? event.window->title : std::nullopt;
      event.window = w;
    }
  }
  addPageAddress(event, *pid, readAtMs);
  return event;
}

// A browser window whose page the accessibility bus does not show takes the address its
// bound page events last gave, so the URL filters apply to its own events too. An address
// the bus shows is the window's own and supersedes theirs.
void RecordingCoordinator::addPageAddress(RecordedEvent& event, int32_t pid, int64_t readAtMs) const {
  if (!pageAddresses_ || !pageAddresses_->hasPageAddress(pid)) return;
  uint32_t windowID = 0;
  if (event.target && event.target->windowID) {
    windowID = *event.target->windowID;
  } else if (auto focused = resolver_.reader->focused("AXFocusedWindow", pid)) {
    // Keys and context events name no window: theirs is the one the context was read for.
    windowID = resolver_.reader->windowID(*focused).value_or(0);
  }
  if (windowID == 0) return;
  if (event.window && event.window->url) {
    pageAddresses_->supersedePageAddress(pid, windowID, readAtMs);
    return;
  }
  auto url = pageAddresses_->pageAddress(pid, windowID, event.timestampMs);
  if (!url) return;
  if (!event.window) event.window = EventWindow{};
  event.window->url = std::move(url);
}

RecordedEvent RecordingCoordinator::classifySurface(RecordedEvent event) const {
  if (event.target && event.target->pid == recorderPID_) return event;
  if (event.capturedTarget) {
    event.surface = EventSurface::native;
    return event;
  }
  auto result = surface::classify(event.app, event.window);
  if (result == EventSurface::native && surface::isVexaWork(event.app ? event.app->bundleIdentifier : std::nullopt) &&
      (!event.target || !event.target->webAreaURL) && isPointerKind(event.kind) && event.x && event.y) {
    auto hit = webAreaProbe_.webArea(Point{*event.x, *event.y}, event.target ? event.target->pid : std::nullopt);
    if (hit && hit->childless) result = EventSurface::webInapp;
  }
  event.surface = result;
  return event;
}

void RecordingCoordinator::finishPress(const RecordedEvent& release) {
  if (!pendingPress_) return;
  auto press = std::move(*pendingPress_);
  pendingPress_.reset();
  bool isClick = !press.x || !press.y || !release.x || !release.y || !std::isfinite(*release.x) ||
                 !std::isfinite(*release.y);
  if (!isClick) isClick = std::hypot(*release.x - *press.x, *release.y - *press.y) <= kDragThreshold;
  if (isClick) {
    ingestNative(press);
    releaseHeldContextEvents();
    return;
  }
  auto drag = press;
  drag.kind = EventKind::mouseDrag;
  drag.clickCount.reset();
  auto destination = resolver_.resolve(Point{*release.x, *release.y}, std::nullopt, std::nullopt);
  if (!destination) destination = release.target;
  RecordedEvent up;
  up.id = base::Uuid::random();
  up.timestampMs = release.timestampMs;
  up.kind = EventKind::mouseUp;
  up.source = EventSource::eventTap;
  up.target = destination;
  up = enrichContext(std::move(up));
  drag.dragDestination = DragEndpoint{up.target, up.app, up.window};
  ingestNative(drag);
  releaseHeldContextEvents();
}

void RecordingCoordinator::resolvePendingPressAsClick() {
  if (!pendingPress_) return;
  auto press = std::move(*pendingPress_);
  pendingPress_.reset();
  ingestNative(press);
  releaseHeldContextEvents();
}

void RecordingCoordinator::flushPendingText() {
  auto text = keyboard_.flush();
  if (!text) {
    releaseHeldContextEvents();
    return;
  }
  const auto kind = text->kind;
  ingestNative(classifySurface(std::move(*text)));
  if (kind == EventKind::keyboardTextInput) releaseHeldContextEvents();
}

void RecordingCoordinator::scheduleIdleFlush() {
  const auto generation = ++idleFlushGeneration_;
  if (!keyboard_.hasPendingText()) return;
  std::weak_ptr<RecordingCoordinator> weak = shared_from_this();
  idleFlush_ = queue_.asyncAfter(ms(idleTextFlushMs_), [weak, generation] {
    if (auto self = weak.lock(); self && self->idleFlushGeneration_ == generation) self->flushPendingText();
  });
}

bool RecordingCoordinator::isSecureStroke(const RecordedEvent& event) const {
  if (event.target && event.target->role == "AXSecureTextField") return true;
  if (event.target && event.target->subrole == "AXSecureTextField") return true;
  if (secureInputOwner_) return !event.target || !event.target->pid || *event.target->pid == *secureInputOwner_;
  return false;
}

void RecordingCoordinator::pollSecureInput() {
  if (!secureInputProbe_) return;
  const auto previous = secureInputOwner_;
  const auto owner = secureInputProbe_->ownerPID();
  secureInputOwner_ = owner;
  if (!owner || owner == previous) return;
  resolvePendingPressAsClick();
  flushPendingText();
  if (*owner == recorderPID_) return;
  auto e = newEvent(EventKind::keyboardTextInput, EventSource::eventTap, base::nowMs());
  e.secureInput = true;
  e.target = resolver_.focused(*owner, std::nullopt);
  ingestNative(classifySurface(enrichContext(std::move(e))));
  releaseHeldContextEvents();
}

void RecordingCoordinator::flushBrowser(bool force) {
  if (!browserFusion_) return;
  for (const auto& e : browserFusion_->flush(base::nowMs(), force)) (void)service_->ingest(e, captureSessionID_);
}

void RecordingCoordinator::browserActive(bool active, bool discard) {
  if (discard) {
    browserCaptureDiscarded_ = true;
    if (browserFusion_) browserFusion_->discard();
    browserFusion_.reset();
    browserFlushTimer_.cancel();
    return;
  }
  if (active) {
    if (browserCaptureDiscarded_ || !captureSessionID_ || !service_->isRecording(*captureSessionID_) || browserFusion_)
      return;
    browserFusion_.emplace(900, 256, 2'097'152, 180, 8.0);
    scheduleBrowserFlush();
    return;
  }
  if (!browserFusion_) return;
  resolvePendingPressAsClick();
  flushPendingText();
  releaseHeldContextEvents();
  flushBrowser(true);
  browserFusion_.reset();
  browserFlushTimer_.cancel();
}

void RecordingCoordinator::browserEvent(const BrowserCaptureEvent& event,
                                        const std::optional<BrowserNativeBinding>& binding) {
  if (browserCaptureDiscarded_ || !captureSessionID_ || event.captureId != *captureSessionID_) return;
  if (!service_->isRecording(event.captureId) || !browserFusion_) return;
  if (event.kind != BrowserCaptureKind::gap) {
    if (!binding) return;
    EventWindow window;
    window.title = event.title;
    window.url = event.url;
    if (!service_->disposition(binding->pid, binding->app, window).isRecord()) return;
  }
  for (const auto& e : browserFusion_->ingestBrowser(event, binding, base::nowMs()))
    (void)service_->ingest(e, captureSessionID_);
}

}  // namespace rr
