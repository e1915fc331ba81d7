#include "RecordReplayCore/event_normalizer.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "base/unicode_text.hpp"

namespace rr {
namespace {

// Roles that make a click meaningful even without an identifier.
const std::unordered_set<std::string_view>& semanticControlRoles() {
  static const std::unordered_set<std::string_view> roles{
      "AXButton", "AXLink",     "AXTextField",        "AXTextArea", "AXCheckBox", "AXRadioButton",
      "AXPopUpButton", "AXMenuItem", "AXTab",         "AXSlider",   "AXStepper",  "AXComboBox",
      "AXSegmentedControl", "AXDockItem", "AXCell",   "AXRow",
  };
  return roles;
}

bool textEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return base::optionalTextEqual(a, b);
}

std::optional<std::string> fingerprintOf(const RecordedEvent& e) {
  return e.target ? e.target->fingerprint() : std::nullopt;
}

std::string crlfToLf(const std::optional<std::string>& s) {
  if (!s) return {};
  std::string out;
  out.reserve(s->size());
  for (std::size_t i = 0; i < s->size(); ++i) {
    if ((*s)[i] == '\r' && i + 1 < s->size() && (*s)[i + 1] == '\n') continue;
    out += (*s)[i];
  }
  return out;
}

bool sameBrowserScope(const std::optional<BrowserEvidence>& a, const std::optional<BrowserEvidence>& b) {
  if (!a || !b) return !a && !b;
  using base::canonicallyEqual;
  return canonicallyEqual(a->captureId, b->captureId) && canonicallyEqual(a->producerEpoch, b->producerEpoch) &&
         canonicallyEqual(a->browserInstanceId, b->browserInstanceId) && a->windowId == b->windowId &&
         a->tabId == b->tabId && a->frameId == b->frameId && canonicallyEqual(a->documentId, b->documentId);
}

bool textListsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!base::canonicallyEqual(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

bool isIneffectiveClick(const RecordedEvent& e) {
  if (e.kind != EventKind::mouseClick || e.browser || e.source == EventSource::browser) return false;
  if (!e.x || !e.y || !std::isfinite(*e.x) || !std::isfinite(*e.y)) return false;
  if (e.target && e.target->identifier && !base::isBlank(*e.target->identifier)) return false;
  const std::string role = e.target && e.target->role ? *e.target->role : std::string();
  return !semanticControlRoles().count(role);
}

std::vector<RecordedEvent> EventNormalizer::events() const {
  std::vector<RecordedEvent> out;
  out.reserve(events_.size());
  for (const auto& e : events_) out.push_back(*e);
  return out;
}

bool EventNormalizer::within(const RecordedEvent& incoming, std::size_t i, int64_t window) const {
  const int64_t dt = incoming.timestampMs - occurrenceTimes_[i];
  return dt >= 0 && dt <= window;
}

bool EventNormalizer::sameCaptureScope(const RecordedEvent& a, const RecordedEvent& b) const {
  if (a.target && b.target) {
    if (a.target->pid && b.target->pid && *a.target->pid != *b.target->pid) return false;
    if (a.target->windowID && b.target->windowID && *a.target->windowID != *b.target->windowID) {
      return false;
    }
  }
  if (a.app && b.app && a.app->bundleIdentifier && b.app->bundleIdentifier &&
      !base::canonicallyEqual(*a.app->bundleIdentifier, *b.app->bundleIdentifier)) {
    return false;
  }
  if (a.window && b.window && a.window->url && b.window->url &&
      !base::canonicallyEqual(*a.window->url, *b.window->url)) {
    return false;
  }
  return sameBrowserScope(a.browser, b.browser);
}

bool EventNormalizer::sameTarget(const RecordedEvent& a, const RecordedEvent& b) const {
  if (!sameCaptureScope(a, b)) return false;
  auto fa = fingerprintOf(a);
  auto fb = fingerprintOf(b);
  return fa && fb && base::canonicallyEqual(*fa, *fb);
}

bool EventNormalizer::sameClickTarget(const RecordedEvent& a, const RecordedEvent& b) const {
  if (!sameCaptureScope(a, b)) return false;
  auto fa = fingerprintOf(a);
  auto fb = fingerprintOf(b);
  if (fa && fb && base::canonicallyEqual(*fa, *fb)) return true;
  if (fa || fb) return false;
  if (!a.x || !a.y || !b.x || !b.y) return false;
  return std::hypot(*a.x - *b.x, *a.y - *b.y) <= options_.ineffectiveClickRadiusPx;
}

std::optional<std::size_t> EventNormalizer::lastClickIndexBeforeContextOnly() const {
  for (std::size_t i = events_.size(); i-- > 0;) {
    const EventKind k = events_[i]->kind;
    if (k == EventKind::selectionChanged || k == EventKind::windowChanged) continue;
    if (k == EventKind::mouseClick) return i;
    return std::nullopt;
  }
  return std::nullopt;
}

void EventNormalizer::appendInOrder(RecordedEvent copy) {
  const int64_t arrived = copy.timestampMs;
  if (!events_.empty() && copy.timestampMs < events_.back()->timestampMs) {
    copy.timestampMs = events_.back()->timestampMs;
  }
  changedFrom_ = std::min(changedFrom_, events_.size());
  events_.push_back(std::make_shared<const RecordedEvent>(std::move(copy)));
  occurrenceTimes_.push_back(arrived);
}

void EventNormalizer::removeAt(std::size_t i) {
  changedFrom_ = std::min(changedFrom_, i);
  events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
  occurrenceTimes_.erase(occurrenceTimes_.begin() + static_cast<std::ptrdiff_t>(i));
}

NormalizerDecision EventNormalizer::ingestClick(RecordedEvent copy) {
  // A second or third press of a chain replaces the press before it.
  if (copy.clickCount && *copy.clickCount >= 2) {
    if (auto i = lastClickIndexBeforeContextOnly()) {
      const RecordedEvent& prior = *events_[*i];
      const bool countFollows = prior.clickCount ? *prior.clickCount == *copy.clickCount - 1
                                                 : *copy.clickCount == 2;
      if (prior.source == copy.source && sameClickTarget(prior, copy) && countFollows &&
          textEqual(prior.mouseButton, copy.mouseButton) &&
          within(copy, *i, options_.multiClickChainWindowMs)) {
        removeAt(*i);
        appendInOrder(std::move(copy));
        return NormalizerDecision::replaced(*i);
      }
    }
  }
  // The same press seen by two capture channels.
  if (!events_.empty()) {
    const RecordedEvent& last = *events_.back();
    if (last.kind == EventKind::mouseClick && !last.browser && !copy.browser &&
        last.source != EventSource::browser && copy.source != EventSource::browser &&
        last.source != copy.source && sameTarget(last, copy) &&
        within(copy, events_.size() - 1, options_.duplicateClickWindowMs)) {
      return NormalizerDecision::dropped(drop_reason::crossSourceDuplicateClick);
    }
  }
  if (isIneffectiveClick(copy)) {
    std::optional<std::string> app = copy.app ? copy.app->bundleIdentifier : std::nullopt;
    std::optional<std::string> window = copy.window ? copy.window->title : std::nullopt;
    const double x = copy.x.value_or(0);
    const double y = copy.y.value_or(0);
    if (lastIneffective_ && textEqual(lastIneffective_->app, app) &&
        textEqual(lastIneffective_->window, window) &&
        copy.timestampMs - lastIneffective_->timestampMs <= options_.ineffectiveClickWindowMs &&
        std::hypot(lastIneffective_->x - x, lastIneffective_->y - y) <=
            options_.ineffectiveClickRadiusPx) {
      return NormalizerDecision::dropped(drop_reason::ineffectiveRepeatedClick);
    }
    lastIneffective_ = Ineffective{std::move(app), std::move(window), x, y, copy.timestampMs};
  } else {
    lastIneffective_.reset();
  }
  appendInOrder(std::move(copy));
  return NormalizerDecision::appended();
}

NormalizerDecision EventNormalizer::ingest(const RecordedEvent& event) {
  RecordedEvent copy = event;
  const RecordedEvent* last = this->last();
  switch (copy.kind) {
    case EventKind::mouseDoubleClick:
      copy.kind = EventKind::mouseClick;
      copy.clickCount = copy.clickCount && *copy.clickCount > 2 ? *copy.clickCount : 2;
      return ingestClick(std::move(copy));
    case EventKind::mouseClick:
      return ingestClick(std::move(copy));

    case EventKind::keyboardTextInput:
      if (last && last->kind == EventKind::keyboardTextInput && last->id == copy.id &&
          sameTarget(*last, copy) && base::canonicallyEqual(crlfToLf(last->value), crlfToLf(copy.value)) &&
          within(copy, events_.size() - 1, options_.duplicateInputWindowMs)) {
        return NormalizerDecision::dropped(drop_reason::duplicateCommittedInput);
      }
      // The key press that typed this text is part of it.
      if (last && last->kind == EventKind::keyDown && last->key) {
        consumedChangeKeys_.insert(base::canonicalKey(*last->key));
        removeAt(events_.size() - 1);
      }
      break;

    case EventKind::selectionChanged: {
      if (copy.selectedItems) {
        std::string f = fingerprintOf(copy).value_or(std::string());
        if (lastItemsSelection_ && base::canonicallyEqual(lastItemsSelection_->fingerprint, f) &&
            textListsEqual(lastItemsSelection_->items, *copy.selectedItems)) {
          return NormalizerDecision::dropped(drop_reason::duplicateSelectedItems);
        }
        lastItemsSelection_ = ItemsSelection{std::move(f), *copy.selectedItems};
      }
      if (copy.value && !copy.value->empty()) {
        auto f = fingerprintOf(copy);
        if (!f) {
          lastValuedSelection_ = ValuedSelection{std::string(), *copy.value};
        } else if (lastValuedSelection_ &&
                   base::canonicallyEqual(lastValuedSelection_->fingerprint, *f) &&
                   base::canonicallyEqual(lastValuedSelection_->value, *copy.value)) {
          return NormalizerDecision::dropped(drop_reason::duplicateSelectionChange);
        } else {
          lastValuedSelection_ = ValuedSelection{*f, *copy.value};
        }
      }
      break;
    }

    case EventKind::windowChanged:
      if (last && last->kind == EventKind::windowChanged && !last->browser && !copy.browser &&
          !last->ax && !copy.ax && copy.window && copy.window->url && last->window &&
          last->window->url && base::canonicallyEqual(*copy.window->url, *last->window->url) &&
          within(copy, events_.size() - 1, options_.duplicateNavigationWindowMs)) {
        return NormalizerDecision::dropped(drop_reason::duplicateWindowChange);
      }
      break;

    case EventKind::keyDown:
      if (copy.key && consumedChangeKeys_.count(base::canonicalKey(*copy.key))) {
        return NormalizerDecision::dropped(drop_reason::keyDownConsumed);
      }
      if (last && last->kind == EventKind::keyDown && textEqual(last->key, copy.key) &&
          within(copy, events_.size() - 1, options_.repeatedKeyWindowMs)) {
        return NormalizerDecision::dropped(drop_reason::repeatedKeyDown);
      }
      break;

    case EventKind::keyUp:
      if (copy.key && consumedChangeKeys_.erase(base::canonicalKey(*copy.key))) {
        return NormalizerDecision::dropped(drop_reason::keyUpConsumed);
      }
      break;

    case EventKind::mouseUp:
      return NormalizerDecision::dropped(drop_reason::mouseUpEvidenceOnly);

    case EventKind::mouseContextMenu:
    case EventKind::mouseDrag:
    case EventKind::keyboardSubmit:
    case EventKind::keyboardShortcut:
    case EventKind::sessionStarted:
    case EventKind::sessionEnded:
    case EventKind::debugError:
    case EventKind::browserEvent:
    case EventKind::navigate:
      break;
  }
  appendInOrder(std::move(copy));
  return NormalizerDecision::appended();
}

}  // namespace rr
