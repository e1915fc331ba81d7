#include "MacCapture/browser_window_mapper.hpp"

#include <algorithm>
#include <cmath>

#include "platform/desktop/window_server.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

namespace pd = platform::desktop;

std::string_view rawValue(MapperRejection r) {
  switch (r) {
    case MapperRejection::stopped: return "stopped";
    case MapperRejection::invalid_evidence: return "invalid_evidence";
    case MapperRejection::source_identity_changed: return "source_identity_changed";
    case MapperRejection::native_snapshot_unavailable: return "native_snapshot_unavailable";
    case MapperRejection::no_native_candidate: return "no_native_candidate";
    case MapperRejection::ambiguous_native_candidate: return "ambiguous_native_candidate";
    case MapperRejection::process_identity_changed: return "process_identity_changed";
    case MapperRejection::process_identity_unverified: return "process_identity_unverified";
    case MapperRejection::native_identity_reused: return "native_identity_reused";
    case MapperRejection::native_identity_claimed: return "native_identity_claimed";
    case MapperRejection::binding_limit: return "binding_limit";
    case MapperRejection::document_limit: return "document_limit";
    case MapperRejection::unknown_closed_document: return "unknown_closed_document";
    case MapperRejection::closed_event_after_cutoff: return "closed_event_after_cutoff";
    case MapperRejection::closed_tail_expired: return "closed_tail_expired";
  }
  return "invalid_evidence";
}

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(250);

MapperResolution refuse(MapperRejection r) { return {std::nullopt, r}; }

MapperResolution bind(const NativeWindow& w, bool verified) {
  return {BrowserNativeBinding{w.pid, w.windowID, w.app, verified}, std::nullopt};
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool containsWhole(const pd::Rect& outer, const pd::Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool hasEvidence(const BrowserCaptureEvent& e, int64_t now) {
  return e.protocolVersion == 1 && !e.captureId.empty() && !e.producerEpoch.empty() && !e.browserInstanceId.empty() &&
         e.windowId >= 0 && e.tabId >= 0 && !e.documentId.empty() && e.documentId.size() <= 256 &&
         e.timestampMs >= 1 && e.timestampMs <= now + 5000 && e.frameId == 0 && !e.incognito && e.activeTab &&
         e.focusedWindow && e.visibility == "visible" && BrowserWindowMapper::bounds(e).has_value();
}

}  // namespace

std::shared_ptr<BrowserWindowMapper> BrowserWindowMapper::make(WindowList windows, LaunchDate processLaunchDate,
                                                               Clock nowMs, int64_t closeGraceMs, int maxBindings,
                                                               int maxDocuments) {
  return std::shared_ptr<BrowserWindowMapper>(new BrowserWindowMapper(
      std::move(windows), std::move(processLaunchDate), std::move(nowMs), closeGraceMs, maxBindings, maxDocuments));
}

BrowserWindowMapper::BrowserWindowMapper(WindowList windows, LaunchDate processLaunchDate, Clock nowMs,
                                         int64_t closeGraceMs, int maxBindings, int maxDocuments)
    : windows_(std::move(windows)),
      processLaunchDate_(std::move(processLaunchDate)),
      nowMs_(std::move(nowMs)),
      closeGraceMs_(std::clamp<int64_t>(closeGraceMs, 0, 5000)),
      maxBindings_(std::clamp(maxBindings, 1, 512)),
      maxDocuments_(std::clamp(maxDocuments, 1, 256)) {}

BrowserWindowMapper::~BrowserWindowMapper() { timer_.cancel(); }

void BrowserWindowMapper::start() {
  std::lock_guard<std::mutex> g(lock_);
  if (active_ || closed_) return;
  active_ = true;
  queue_ = platform::Queue::serial(platform::queueLabel("window-binding"));
  arm(std::chrono::milliseconds(0));
}

void BrowserWindowMapper::arm(platform::Duration delay) {
  std::weak_ptr<BrowserWindowMapper> weak = weak_from_this();
  timer_ = queue_->asyncAfter(delay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard<std::mutex> g(self->lock_);
    if (!self->active_ || self->closed_) return;
    if (auto list = self->windows_()) self->update(*list, self->nowMs_());
    self->arm(kRefreshInterval);
  });
}

void BrowserWindowMapper::stop() {
  std::lock_guard<std::mutex> g(lock_);
  active_ = false;
  closed_ = true;
  timer_.cancel();
  source_.reset();
  entries_.clear();
  claims_.clear();
}

void BrowserWindowMapper::refresh() {
  std::lock_guard<std::mutex> g(lock_);
  if (closed_) return;
  if (auto list = windows_()) update(*list, nowMs_());
}

void BrowserWindowMapper::update(const std::vector<NativeWindow>& windows, int64_t now) {
  if (entries_.empty()) return;
  // One pass over the list, so a refresh costs windows + bindings, not their product.
  std::map<NativeIdentity, std::vector<const NativeWindow*>> byIdentity;
  for (const auto& w : windows) {
    if (claims_.count({w.pid, w.windowID})) byIdentity[{w.pid, w.windowID}].push_back(&w);
  }
  static const std::vector<const NativeWindow*> kNone;
  for (auto& [windowId, entry] : entries_) {
    if (entry.invalid) continue;
    auto invalidate = [&](MapperRejection r) {
      entry.invalid = r;
      entry.documents.clear();
    };
    const auto launch = processLaunchDate_(entry.native.pid);
    if (!launch) {
      invalidate(MapperRejection::process_identity_unverified);
      continue;
    }
    if (launch != entry.launchDateMs) {
      invalidate(MapperRejection::process_identity_changed);
      continue;
    }
    auto found = byIdentity.find({entry.native.pid, entry.native.windowID});
    const auto& same = found == byIdentity.end() ? kNone : found->second;
    if (!entry.closedAtMs) {
      if (same.empty()) {
        entry.closedAtMs = now;
        if (now < entry.lastSeenMs || now - entry.lastSeenMs > closeGraceMs_)
          invalidate(MapperRejection::closed_tail_expired);
      } else if (same.size() > 1) {
        invalidate(MapperRejection::native_identity_reused);
      } else if (same[0]->launchDateMs && same[0]->launchDateMs == entry.launchDateMs &&
                 same[0]->app.bundleIdentifier == entry.native.app.bundleIdentifier) {
        entry.native = *same[0];
        entry.lastSeenMs = now;
      } else {
        invalidate(MapperRejection::native_identity_reused);
      }
    } else {
      if (!same.empty()) entry.invalid = MapperRejection::native_identity_reused;
      if (now - *entry.closedAtMs > closeGraceMs_) entry.documents.clear();
    }
  }
}

MapperResolution BrowserWindowMapper::resolve(const BrowserCaptureEvent& event) {
  std::lock_guard<std::mutex> g(lock_);
  if (closed_) return refuse(MapperRejection::stopped);
  const int64_t now = nowMs_();
  if (!hasEvidence(event, now)) return refuse(MapperRejection::invalid_evidence);
  const pd::Rect rect = *bounds(event);
  SourceIdentity identity{event.captureId, event.producerEpoch, event.browserInstanceId, event.browserProduct};
  if (source_ && !(*source_ == identity)) return refuse(MapperRejection::source_identity_changed);
  auto list = windows_();
  if (!list) return refuse(MapperRejection::native_snapshot_unavailable);
  update(*list, now);

  DocumentIdentity document{event.tabId, event.documentId};
  if (auto found = entries_.find(event.windowId); found != entries_.end()) {
    Entry& entry = found->second;
    if (entry.invalid) return refuse(*entry.invalid);
    if (!entry.closedAtMs) {
      if (!entry.documents.count(document) && entry.documents.size() >= std::size_t(maxDocuments_)) {
        // The window shows a page no longer followed: what it showed before is not current.
        learnAddress(entry, std::nullopt, now, now);
        return refuse(MapperRejection::document_limit);
      }
      entry.documents.insert(document);
      learnAddress(entry, event.url, std::min(event.timestampMs, now), now);
      return bind(entry.native, coordinates(event, rect, entry.native));
    }
    if (now < *entry.closedAtMs || now - *entry.closedAtMs > closeGraceMs_)
      return refuse(MapperRejection::closed_tail_expired);
    if (!entry.documents.count(document)) return refuse(MapperRejection::unknown_closed_document);
    if (entry.firstEventMs <= event.timestampMs && event.timestampMs <= *entry.closedAtMs)
      return bind(entry.native, false);
    return refuse(MapperRejection::closed_event_after_cutoff);
  }

  const NativeWindow* candidate = nullptr;
  for (const auto& w : *list) {
    if (!w.isOnScreen || !matches(event.browserProduct, w.app.bundleIdentifier) || !sameBounds(w.bounds, rect))
      continue;
    if (candidate) return refuse(MapperRejection::ambiguous_native_candidate);
    candidate = &w;
  }
  if (!candidate) return refuse(MapperRejection::no_native_candidate);
  if (candidate->pid < 1 || candidate->windowID == 0) return refuse(MapperRejection::invalid_evidence);
  const NativeIdentity native{candidate->pid, candidate->windowID};
  if (auto claim = claims_.find(native); claim != claims_.end() && claim->second != event.windowId)
    return refuse(MapperRejection::native_identity_claimed);
  if (!candidate->launchDateMs) return bind(*candidate, coordinates(event, rect, *candidate));
  const auto launch = processLaunchDate_(candidate->pid);
  if (!launch) return refuse(MapperRejection::process_identity_unverified);
  if (*launch != *candidate->launchDateMs) return refuse(MapperRejection::process_identity_changed);
  if (entries_.size() >= std::size_t(maxBindings_)) return refuse(MapperRejection::binding_limit);

  source_ = identity;
  Entry entry;
  entry.native = *candidate;
  entry.launchDateMs = candidate->launchDateMs;
  entry.firstEventMs = event.timestampMs;
  entry.lastSeenMs = now;
  entry.documents.insert(document);
  learnAddress(entry, event.url, std::min(event.timestampMs, now), now);
  entries_.emplace(event.windowId, std::move(entry));
  claims_[native] = event.windowId;
  return bind(*candidate, coordinates(event, rect, *candidate));
}

// Addresses are kept with the time the page showed them, so an event read late (a key
// that waited behind a slow read) takes the address its window had when it happened.
void BrowserWindowMapper::learnAddress(Entry& entry, std::optional<std::string> url, int64_t sinceMs,
                                       int64_t learnedAtMs) {
  sinceMs = std::max(sinceMs, entry.addresses.empty() ? sinceMs : entry.addresses.back().sinceMs);
  entry.addresses.push_back({std::move(url), sinceMs, learnedAtMs});
  if (entry.addresses.size() > kAddressesKept) entry.addresses.pop_front();
}

const BrowserWindowMapper::Entry* BrowserWindowMapper::currentEntry(int32_t pid, uint32_t windowID) const {
  auto claim = claims_.find({pid, windowID});
  if (claim == claims_.end()) return nullptr;
  auto found = entries_.find(claim->second);
  if (found == entries_.end()) return nullptr;
  const Entry& entry = found->second;
  if (entry.invalid || entry.closedAtMs) return nullptr;
  for (const auto& span : entry.addresses)
    if (span.url) return &entry;
  return nullptr;
}

bool BrowserWindowMapper::hasPageAddress(int32_t pid) {
  std::lock_guard<std::mutex> g(lock_);
  if (closed_) return false;
  for (auto it = claims_.lower_bound({pid, 0}); it != claims_.end() && it->first.first == pid; ++it)
    if (currentEntry(pid, it->first.second)) return true;
  return false;
}

std::optional<std::string> BrowserWindowMapper::pageAddress(int32_t pid, uint32_t windowID, int64_t atMs) {
  std::lock_guard<std::mutex> g(lock_);
  if (closed_) return std::nullopt;
  const Entry* entry = currentEntry(pid, windowID);
  if (!entry) return std::nullopt;
  // An event older than every address kept takes the oldest: nothing earlier is known.
  const AddressSpan* at = &entry->addresses.front();
  for (const auto& span : entry->addresses)
    if (span.sinceMs <= atMs) at = &span;
  return at->url;
}

void BrowserWindowMapper::supersedePageAddress(int32_t pid, uint32_t windowID, int64_t atMs) {
  std::lock_guard<std::mutex> g(lock_);
  auto claim = claims_.find({pid, windowID});
  if (claim == claims_.end()) return;
  auto found = entries_.find(claim->second);
  // A page event learned after the window's own address was read is newer than it.
  if (found == entries_.end() || found->second.addresses.empty()) return;
  const auto& latest = found->second.addresses.back();
  if (latest.url && latest.learnedAtMs <= atMs) learnAddress(found->second, std::nullopt, atMs, atMs);
}

std::optional<pd::Rect> BrowserWindowMapper::bounds(const BrowserCaptureEvent& event) {
  if (!event.windowBounds) return std::nullopt;
  const auto& b = *event.windowBounds;
  if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.width) || !std::isfinite(b.height))
    return std::nullopt;
  if (!(b.width > 0) || !(b.height > 0)) return std::nullopt;
  return pd::Rect{b.left, b.top, b.width, b.height};
}

bool BrowserWindowMapper::sameBounds(const pd::Rect& a, const pd::Rect& b) {
  return std::fabs(a.x - b.x) <= 2 && std::fabs(a.y - b.y) <= 2 && std::fabs(a.width - b.width) <= 2 &&
         std::fabs(a.height - b.height) <= 2;
}

bool BrowserWindowMapper::coordinates(const BrowserCaptureEvent& event, const pd::Rect& expected,
                                      const NativeWindow& actual) {
  if (!actual.isOnScreen || !sameBounds(actual.bounds, expected) || !event.mouse) return false;
  const BrowserMouse& m = *event.mouse;
  if (m.coordinateSpace != std::optional<std::string>("screen-css-px")) return false;
  if (!m.screenX || !m.screenY || !m.devicePixelRatio) return false;
  if (!std::isfinite(*m.screenX) || !std::isfinite(*m.screenY) || !std::isfinite(*m.devicePixelRatio)) return false;
  if (!actual.scale || !(std::fabs(*m.devicePixelRatio - *actual.scale) < 0.01)) return false;
  return *m.screenX >= expected.x && *m.screenX < expected.x + expected.width && *m.screenY >= expected.y &&
         *m.screenY < expected.y + expected.height;
}

bool BrowserWindowMapper::matches(std::string_view product, const std::optional<std::string>& bundle) {
  if (!bundle) return false;
  const std::string& b = *bundle;
  // macOS bundle identifiers, then Linux desktop-entry ids (packages, Snap, Flatpak).
  if (product == "Chrome")
    return b == "com.google.Chrome" || startsWith(b, "com.google.Chrome.") || b == "com.google.chrome.for.testing" ||
           b == "google-chrome" || b == "google-chrome-beta" || b == "google-chrome-unstable";
  if (product == "Edge")
    return b == "com.microsoft.edgemac" || startsWith(b, "com.microsoft.edgemac.") || b == "microsoft-edge" ||
           b == "microsoft-edge-beta" || b == "microsoft-edge-dev" || b == "com.microsoft.Edge";
  if (product == "Brave")
    return b == "com.brave.Browser" || startsWith(b, "com.brave.Browser.") || b == "brave-browser" ||
           b == "brave-browser-beta" || b == "brave-browser-nightly" || b == "brave_brave";
  if (product == "Chromium")
    return b == "org.chromium.Chromium" || b == "chromium" || b == "chromium-browser" || b == "chromium_chromium";
  return false;
}

std::optional<std::vector<NativeWindow>> BrowserWindowMapper::systemWindows(pd::WindowServer& server,
                                                                            pd::Workspace& workspace,
                                                                            const std::vector<DisplayInfo>& displays) {
  std::vector<DisplayInfo> usable;
  for (const auto& d : displays) {
    if (d.bounds.width >= 1) usable.push_back(d);
  }
  auto all = server.allWindows();
  if (!all) return std::nullopt;
  std::vector<NativeWindow> out;
  for (const auto& w : *all) {
    if (!w.layer || *w.layer != 0 || !w.ownerPID || !w.number || !w.bounds) continue;
    auto app = workspace.application(int32_t(*w.ownerPID));
    if (!app || app->terminated) continue;
    NativeWindow n;
    n.pid = app->pid;
    n.windowID = *w.number;
    n.app = EventApp{app->bundleIdentifier, app->localizedName};
    n.bounds = *w.bounds;
    const DisplayInfo* holder = nullptr;
    int holders = 0;
    for (const auto& d : usable) {
      if (!containsWhole(d.bounds, n.bounds)) continue;
      holder = &d;
      ++holders;
    }
    if (holders == 1) n.scale = holder->scale;
    n.launchDateMs = app->launchDateMs;
    n.isOnScreen = w.onScreen;
    out.push_back(std::move(n));
  }
  return out;
}

std::optional<int64_t> BrowserWindowMapper::systemLaunchDate(pd::Workspace& workspace, int32_t pid) {
  auto app = workspace.application(pid);
  if (!app || app->terminated) return std::nullopt;
  return app->launchDateMs;
}

}  // namespace rr
