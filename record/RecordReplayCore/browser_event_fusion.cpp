#include "RecordReplayCore/browser_event_fusion.hpp"

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/unicode_text.hpp"

namespace rr {

namespace {

std::int64_t length(const std::optional<std::string>& s) {
  return s ? static_cast<std::int64_t>(s->size()) : 0;
}
std::int64_t length(const std::string& s) { return static_cast<std::int64_t>(s.size()); }
std::int64_t length(const std::optional<std::vector<std::string>>& items) {
  std::int64_t n = 0;
  if (items) {
    for (const auto& s : *items) n += length(s);
  }
  return n;
}

// Equal as sets (order and repeats ignored, absent is empty); the lists are a few
// modifier names, so a quadratic check beats building sets on this hot path.
bool sameSet(const std::optional<std::vector<std::string>>& a,
             const std::optional<std::vector<std::string>>& b) {
  static const std::vector<std::string> kEmpty;
  const auto& x = a ? *a : kEmpty;
  const auto& y = b ? *b : kEmpty;
  auto within = [](const std::vector<std::string>& from, const std::vector<std::string>& in) {
    return std::all_of(from.begin(), from.end(), [&](const std::string& s) {
      return std::any_of(in.begin(), in.end(), [&](const std::string& t) { return base::canonicallyEqual(s, t); });
    });
  };
  return within(x, y) && within(y, x);
}

bool bundlesEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return base::optionalTextEqual(a, b);
}

// Each part carries its length, so no two different events share a key whatever
// characters their identifiers hold; parts are in canonical form, so one event
// written in two normal forms shares its key.
std::string seenKey(const BrowserCaptureEvent& e) {
  std::string key;
  for (const std::string* part : {&e.captureId, &e.producerEpoch, &e.id}) {
    const std::string canonical = base::canonicalKey(*part);
    key += base::formatUInt(canonical.size());
    key += ':';
    key += canonical;
  }
  return key;
}

}  // namespace

BrowserEventFusion::BrowserEventFusion(std::int64_t maxDelayMs, std::int64_t maxPendingEvents,
                                       std::int64_t maxPendingBytes, std::int64_t matchWindowMs,
                                       double coordinateTolerance)
    : maxDelayMs_(std::max<std::int64_t>(maxDelayMs, 0)),
      maxPendingEvents_(maxPendingEvents < 2 ? 1 : maxPendingEvents),
      maxPendingBytes_(maxPendingBytes < 2 ? 1 : maxPendingBytes),
      matchWindowMs_(std::max<std::int64_t>(matchWindowMs, 0)),
      coordinateTolerance_(std::isfinite(coordinateTolerance) && coordinateTolerance >= 0
                               ? coordinateTolerance
                               : 0.0) {}

std::vector<RecordedEvent> BrowserEventFusion::ingestNative(RecordedEvent event,
                                                            std::int64_t receivedAtMs) {
  Pending item;
  item.byteCost = nativeCost(event);
  item.native = std::move(event);
  item.receivedAtMs = receivedAtMs;
  item.ordinal = nextOrdinal_++;
  pendingBytes_ += item.byteCost;
  pending_.push_back(std::move(item));
  return releaseAfterIngest(receivedAtMs);
}

std::vector<RecordedEvent> BrowserEventFusion::ingestBrowser(
    const BrowserCaptureEvent& event, const std::optional<BrowserNativeBinding>& binding,
    std::int64_t receivedAtMs) {
  if (!remember(event)) return flush(receivedAtMs, false);
  if (event.incognito) {
    std::optional<EventApp> app;
    if (binding) app = binding->app;
    return ingestNative(
        diagnostic("browser_capture_private_page_excluded", event.timestampMs, std::move(app)),
        receivedAtMs);
  }
  if (event.kind == BrowserCaptureKind::gap || isBound(binding)) {
    Pending item;
    item.browser = event;
    item.binding = binding;
    item.receivedAtMs = receivedAtMs;
    item.ordinal = nextOrdinal_++;
    item.byteCost = browserCost(event);
    pendingBytes_ += item.byteCost;
    pending_.push_back(std::move(item));
    return releaseAfterIngest(receivedAtMs);
  }
  return ingestNative(diagnostic("browser_capture_unbound", event.timestampMs, std::nullopt),
                      receivedAtMs);
}

// Remembers the event's key; false when it was already seen. The oldest key is
// forgotten once seenLimit keys are held.
bool BrowserEventFusion::remember(const BrowserCaptureEvent& event) {
  std::string key = seenKey(event);
  if (seenEventIDs_.count(key)) return false;
  if (static_cast<std::int64_t>(seenOrder_.size()) >= seenLimit) {
    seenEventIDs_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  seenEventIDs_.insert(key);
  seenOrder_.push_back(std::move(key));
  return true;
}

std::vector<RecordedEvent> BrowserEventFusion::releaseAfterIngest(std::int64_t nowMs) {
  if (static_cast<std::int64_t>(pending_.size()) <= maxPendingEvents_ &&
      pendingBytes_ <= maxPendingBytes_) {
    return flush(nowMs, false);
  }
  // Over a limit: release everything unpaired so nothing is lost, the diagnostic last.
  std::vector<Released> released;
  released.reserve(pending_.size());
  for (const auto& item : pending_) released.push_back({unmatched(item), item.ordinal});
  pending_.clear();
  pendingBytes_ = 0;
  std::vector<RecordedEvent> out = ordered(std::move(released));
  out.push_back(diagnostic("browser_capture_fusion_overflow", nowMs, std::nullopt));
  return out;
}

std::vector<RecordedEvent> BrowserEventFusion::flush(std::int64_t nowMs, bool force) {
  if (pending_.empty()) return {};
  const std::size_t count = pending_.size();

  std::vector<std::vector<std::size_t>> candidates(count);
  const bool bothKinds =
      std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.native; }) &&
      std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.browser; });
  for (std::size_t n = 0; bothKinds && n < count; ++n) {
    if (!pending_[n].native) continue;
    for (std::size_t b = 0; b < count; ++b) {
      if (!pending_[b].browser) continue;
      if (matches(*pending_[n].native, *pending_[b].browser, pending_[b].binding, matchWindowMs_,
                  coordinateTolerance_)) {
        candidates[n].push_back(b);
        candidates[b].push_back(n);
      }
    }
  }
  // Native-major order above leaves each browser item's list ascending already; a native
  // item's list is ascending because browser positions are visited in order.

  std::vector<bool> ambiguous(count, false);
  for (std::size_t k = 0; k < count; ++k) {
    if (pending_[k].ambiguous) ambiguous[k] = true;
    if (candidates[k].size() >= 2) {
      ambiguous[k] = true;
      for (std::size_t c : candidates[k]) ambiguous[c] = true;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (ambiguous[k]) {
      for (std::size_t c : candidates[k]) ambiguous[c] = true;
    }
  }
  for (std::size_t k = 0; k < count; ++k) pending_[k].ambiguous = ambiguous[k];

  std::vector<bool> consumed(count, false);
  std::vector<Released> released;
  for (std::size_t k = 0; k < count; ++k) {
    if (consumed[k]) continue;
    const bool ready =
        force || static_cast<double>(nowMs) - static_cast<double>(pending_[k].receivedAtMs) >=
                     static_cast<double>(maxDelayMs_);
    if (!ready) continue;
    if (candidates[k].size() == 1) {
      const std::size_t partner = candidates[k].front();
      if (!consumed[partner] && candidates[partner].size() == 1 && !ambiguous[k] &&
          !ambiguous[partner]) {
        const Pending& native = pending_[k].native ? pending_[k] : pending_[partner];
        const Pending& browser = pending_[k].native ? pending_[partner] : pending_[k];
        released.push_back({merge(*native.native, *browser.browser),
                            std::min(native.ordinal, browser.ordinal)});
        consumed[k] = consumed[partner] = true;
        continue;
      }
    }
    released.push_back({unmatched(pending_[k]), pending_[k].ordinal});
    consumed[k] = true;
  }

  if (released.empty()) return {};
  std::size_t keep = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (consumed[k]) {
      pendingBytes_ -= pending_[k].byteCost;
      continue;
    }
    if (keep != k) pending_[keep] = std::move(pending_[k]);
    ++keep;
  }
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(keep), pending_.end());
  return ordered(std::move(released));
}

void BrowserEventFusion::discard() {
  pending_.clear();
  pendingBytes_ = 0;
  seenEventIDs_.clear();
  seenOrder_.clear();
  nextOrdinal_ = 0;
}

bool BrowserEventFusion::isBound(const std::optional<BrowserNativeBinding>& binding) {
  return binding && binding->windowID != 0 && binding->pid > 0 &&
         binding->app.bundleIdentifier && !binding->app.bundleIdentifier->empty();
}

bool BrowserEventFusion::matches(const RecordedEvent& native, const BrowserCaptureEvent& page,
                                 const std::optional<BrowserNativeBinding>& binding,
                                 std::int64_t timeWindow, double tolerance) {
  if (native.source != EventSource::eventTap || native.browser) return false;
  if (native.kind != EventKind::mouseClick && native.kind != EventKind::mouseContextMenu) {
    return false;
  }
  if (page.kind != BrowserCaptureKind::click) return false;
  if (page.frameId != 0 || !page.isTrusted) return false;
  if (page.browserInstanceId.empty() || page.documentId.empty() || page.tabId < 0 ||
      page.windowId < 0) {
    return false;
  }
  if (!page.activeTab || !page.focusedWindow || page.visibility != "visible" || page.incognito) {
    return false;
  }
  if (!binding || !binding->coordinateSpaceVerified) return false;
  if (!native.target || !native.target->pid || *native.target->pid != binding->pid ||
      !native.target->windowID || *native.target->windowID != binding->windowID) {
    return false;
  }
  const std::optional<std::string> noBundle;
  if (!bundlesEqual(native.app ? native.app->bundleIdentifier : noBundle,
                    binding->app.bundleIdentifier)) {
    return false;
  }
  if (!page.mouse || page.mouse->coordinateSpace != "screen-css-px" || !page.mouse->button) {
    return false;
  }
  const BrowserMouse& mouse = *page.mouse;
  if (!native.mouseButton || !base::canonicallyEqual(*native.mouseButton, *mouse.button)) return false;
  if (!native.x || !native.y || !mouse.screenX || !mouse.screenY) return false;
  if (!std::isfinite(*native.x) || !std::isfinite(*native.y) || !std::isfinite(*mouse.screenX) ||
      !std::isfinite(*mouse.screenY)) {
    return false;
  }
  if (std::fabs(static_cast<double>(native.timestampMs) - static_cast<double>(page.timestampMs)) >
      static_cast<double>(timeWindow)) {
    return false;
  }
  const double dx = *native.x - *mouse.screenX;
  const double dy = *native.y - *mouse.screenY;
  if (!(std::sqrt(dx * dx + dy * dy) <= tolerance)) return false;
  if (native.clickCount && *native.clickCount > 0 && mouse.clickCount && *mouse.clickCount > 0 &&
      *native.clickCount != *mouse.clickCount) {
    return false;
  }
  if (native.window && native.window->url && !native.window->url->empty() &&
      *native.window->url != page.url) {
    return false;
  }
  return sameSet(mouse.modifiers, native.mouseModifiers);
}

RecordedEvent BrowserEventFusion::merge(RecordedEvent native, const BrowserCaptureEvent& page) {
  TargetIdentity target = native.target.value_or(TargetIdentity{});
  if (page.target && page.target->role && !page.target->role->empty()) {
    target.role = page.target->role;
    target.identifier = page.target->selector;
    target.title = page.target->name;
    target.placeholder = page.target->placeholder;
    target.subrole.reset();
    target.frame.reset();
    native.pointerOffset.reset();
  }
  native.target = std::move(target);
  if (!native.window) {
    native.window = EventWindow{page.title, page.url};
  } else if (!native.window->url || native.window->url->empty()) {
    native.window->url = page.url;
  }
  native.browser = BrowserEvidence(page, BrowserAssociation::matchedSystem);
  native.surface = EventSurface::webExternal;
  return native;
}

RecordedEvent BrowserEventFusion::unmatched(const Pending& item) {
  if (item.native) return *item.native;
  const BrowserCaptureEvent& page = *item.browser;
  RecordedEvent e;
  e.id = base::Uuid::parse(page.id).value_or(base::Uuid::random());
  e.timestampMs = page.timestampMs;
  e.kind = EventKind::browserEvent;
  e.source = EventSource::browser;
  if (item.binding) {
    TargetIdentity target;
    target.pid = item.binding->pid;
    target.windowID = item.binding->windowID;
    e.target = std::move(target);
    e.app = item.binding->app;
  }
  if (page.kind != BrowserCaptureKind::gap) e.window = EventWindow{page.title, page.url};
  e.surface = EventSurface::webExternal;
  e.browser = BrowserEvidence(page, BrowserAssociation::unmatched);
  e.noise = false;
  return e;
}

std::vector<RecordedEvent> BrowserEventFusion::ordered(std::vector<Released> released) {
  std::sort(released.begin(), released.end(), [](const Released& a, const Released& b) {
    if (a.event.timestampMs != b.event.timestampMs) return a.event.timestampMs < b.event.timestampMs;
    return a.ordinal < b.ordinal;
  });
  std::vector<RecordedEvent> out;
  out.reserve(released.size());
  for (auto& r : released) out.push_back(std::move(r.event));
  return out;
}

RecordedEvent BrowserEventFusion::diagnostic(std::string_view code, std::int64_t timestampMs,
                                             std::optional<EventApp> app) {
  auto e = diagnosticEvent(EventSource::browser, std::string(code), kDiagnosticSentence, timestampMs);
  e.app = std::move(app);
  e.noise = false;
  return e;
}

std::int64_t BrowserEventFusion::nativeCost(const RecordedEvent& e) {
  std::int64_t cost = 1024 + length(e.value) + length(e.key) + length(e.url);
  if (e.ax) cost += length(e.ax->text);
  if (e.window) cost += length(e.window->url) + length(e.window->title);
  if (e.app) cost += length(e.app->bundleIdentifier) + length(e.app->name);
  if (e.target) {
    cost += length(e.target->identifier) + length(e.target->role) + length(e.target->subrole) +
            length(e.target->title) + length(e.target->placeholder);
  }
  return cost + length(e.selectedItems);
}

std::int64_t BrowserEventFusion::browserCost(const BrowserCaptureEvent& e) {
  std::int64_t cost = 1024 + length(e.captureId) + length(e.producerEpoch) + length(e.id) +
                      length(e.browserInstanceId) + length(e.browserProduct) +
                      length(e.documentId) + length(e.url) + length(e.title) +
                      length(e.visibility) + length(e.key) + length(e.reason);
  if (e.target) {
    cost += length(e.target->role) + length(e.target->name) + length(e.target->selector) +
            length(e.target->placeholder);
  }
  if (e.input) cost += length(e.input->valueMode) + length(e.input->value) + length(e.input->inputType);
  if (e.dom) cost += length(e.dom->format) + length(e.dom->text);
  if (e.mouse) {
    cost += length(e.mouse->button) + length(e.mouse->coordinateSpace) + length(e.mouse->modifiers);
  }
  return cost;
}

}  // namespace rr
