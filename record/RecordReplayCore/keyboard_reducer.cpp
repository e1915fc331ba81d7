#include "RecordReplayCore/keyboard_reducer.hpp"

#include <algorithm>

#include "base/unicode_text.hpp"

namespace rr {

namespace {

int modifierRank(std::string_view name) {
  if (name == "control") return 0;
  if (name == "option") return 1;
  if (name == "shift") return 2;
  if (name == "cmd") return 3;
  return 4;
}

// Equal, or unknown on at least one side.
template <typename T>
bool compatible(const std::optional<T>& a, const std::optional<T>& b) {
  return !a || !b || *a == *b;
}

bool compatibleText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return !a || !b || base::canonicallyEqual(*a, *b);
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& s) {
  if (s && s->empty()) return std::nullopt;
  return s;
}

RecordedEvent keyEvent(EventKind kind, std::int64_t timestampMs) {
  auto e = newEvent(kind, EventSource::eventTap, timestampMs);
  e.noise = false;
  return e;
}

}  // namespace

KeyboardReducer::Output KeyboardReducer::keyDown(
    std::string_view key, const std::optional<std::string>& printable,
    const std::vector<std::string>& modifiers, std::int64_t timestampMs,
    const std::optional<TargetIdentity>& target, const std::optional<EventApp>& app,
    const std::optional<EventWindow>& window, bool secure) {
  if (!modifiers.empty()) {
    RecordedEvent e = keyEvent(EventKind::keyboardShortcut, timestampMs);
    e.target = target;
    e.app = app;
    e.window = window;
    e.key = keyEquivalent(key, modifiers);
    return flushThenEmit(std::move(e));
  }
  if (key == "return" || key == "enter") {
    RecordedEvent e = keyEvent(EventKind::keyboardSubmit, timestampMs);
    e.target = target;
    e.app = app;
    e.window = window;
    e.key = "return";
    return flushThenEmit(std::move(e));
  }
  if (printable && !printable->empty()) {
    const std::string_view character = secure ? std::string_view("\u2022") : *printable;
    if (pendingText.empty()) {
      startBurst(character, timestampMs, target, app, window, secure);
      return Output::none();
    }
    // No lower bound on the pause: a key stamped earlier still continues the burst.
    std::int64_t pause = 0;
    const bool overflow = __builtin_sub_overflow(timestampMs, pendingLastMs, &pause);
    const bool inTime = overflow ? timestampMs < pendingLastMs : pause <= options.textInputCoalesceMs;
    const std::optional<std::string> noBundle;
    const auto& pendingBundle = pendingApp ? pendingApp->bundleIdentifier : noBundle;
    const auto& bundle = app ? app->bundleIdentifier : noBundle;
    const bool sameApp =
        !pendingBundle || !bundle || base::canonicallyEqual(*pendingBundle, *bundle);
    if (inTime && sameInputTarget(pendingTarget, target) && sameApp && pendingSecure == secure) {
      pendingText += character;
      pendingLastMs = timestampMs;
      return Output::none();
    }
    RecordedEvent finished = pendingTextEvent();
    clear();
    startBurst(character, timestampMs, target, app, window, secure);
    return Output::emit(std::move(finished));
  }
  return flushOnly();
}

std::optional<RecordedEvent> KeyboardReducer::flush() {
  if (pendingText.empty()) return std::nullopt;
  RecordedEvent e = pendingTextEvent();
  clear();
  return e;
}

std::optional<std::int64_t> KeyboardReducer::pendingStartTimestampMs() const {
  if (pendingText.empty()) return std::nullopt;
  return pendingStartMs;
}

void KeyboardReducer::resetPending() {
  clear();
  pendingStartMs = 0;
  pendingLastMs = 0;
}

std::optional<std::string> KeyboardReducer::keyEquivalent(
    std::string_view key, const std::vector<std::string>& modifiers) {
  if (modifiers.empty()) return std::nullopt;
  std::vector<std::string> sorted = modifiers;
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return modifierRank(a) < modifierRank(b);
  });
  std::string out;
  for (const auto& m : sorted) {
    out += m;
    out += '+';
  }
  out += key;
  return out;
}

bool KeyboardReducer::sameInputTarget(const std::optional<TargetIdentity>& a,
                                      const std::optional<TargetIdentity>& b) {
  const std::optional<std::string> none;
  const auto& urlA = a ? a->webAreaURL : none;
  const auto& urlB = b ? b->webAreaURL : none;
  if (!base::optionalTextEqual(urlA, urlB)) return false;
  if (!a || !b) return true;
  return compatible(a->pid, b->pid) && compatible(a->windowID, b->windowID) &&
         compatibleText(a->role, b->role) &&
         compatibleText(nonEmpty(a->identifier), nonEmpty(b->identifier));
}

RecordedEvent KeyboardReducer::pendingTextEvent() const {
  RecordedEvent e = keyEvent(EventKind::keyboardTextInput, pendingStartMs);
  e.target = pendingTarget;
  e.app = pendingApp;
  e.window = pendingWindow;
  // The bullets of a secure burst never leave the reducer.
  if (pendingSecure) {
    e.secureInput = true;
  } else {
    e.value = pendingText;
  }
  return e;
}

void KeyboardReducer::clear() {
  pendingText.clear();
  pendingTarget.reset();
  pendingApp.reset();
  pendingWindow.reset();
  pendingSecure = false;
}

void KeyboardReducer::startBurst(std::string_view character, std::int64_t timestampMs,
                                 const std::optional<TargetIdentity>& target,
                                 const std::optional<EventApp>& app,
                                 const std::optional<EventWindow>& window, bool secure) {
  pendingTarget = target;
  pendingApp = app;
  pendingWindow = window;
  pendingSecure = secure;
  pendingStartMs = timestampMs;
  pendingLastMs = timestampMs;
  pendingText = std::string(character);
}

KeyboardReducer::Output KeyboardReducer::flushThenEmit(RecordedEvent event) {
  if (pendingText.empty()) return Output::emit(std::move(event));
  RecordedEvent pending = pendingTextEvent();
  clear();
  return Output::flushThenEmit(std::move(pending), std::move(event));
}

KeyboardReducer::Output KeyboardReducer::flushOnly() {
  if (pendingText.empty()) return Output::none();
  RecordedEvent pending = pendingTextEvent();
  clear();
  return Output::emit(std::move(pending));
}

}  // namespace rr
