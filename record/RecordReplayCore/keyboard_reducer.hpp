#pragma once
// Folds key presses into text input, shortcut and submit events.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

class KeyboardReducer {
 public:
  struct Options {
    // Longest pause between two presses that still continues one text input.
    std::int64_t textInputCoalesceMs = 1200;
  };

  class Output {
   public:
    enum class Case : std::uint8_t { emit, flushThenEmit, none };

    static Output none() { return Output(Case::none, {}); }
    static Output emit(RecordedEvent event) { return Output(Case::emit, {std::move(event)}); }
    static Output flushThenEmit(RecordedEvent pending, RecordedEvent event) {
      return Output(Case::flushThenEmit, {std::move(pending), std::move(event)});
    }

    Case kind() const { return case_; }
    // The events to record, in order: none, one, or the pending text input then the key's.
    const std::vector<RecordedEvent>& events() const { return events_; }

    friend bool operator==(const Output&, const Output&) = default;

   private:
    Output(Case c, std::vector<RecordedEvent> events) : case_(c), events_(std::move(events)) {}
    Case case_;
    std::vector<RecordedEvent> events_;
  };

  KeyboardReducer() = default;
  explicit KeyboardReducer(Options options) : options(options) {}

  Output keyDown(std::string_view key, const std::optional<std::string>& printable,
                 const std::vector<std::string>& modifiers, std::int64_t timestampMs,
                 const std::optional<TargetIdentity>& target, const std::optional<EventApp>& app,
                 const std::optional<EventWindow>& window, bool secure);

  // The pending text input, if any; clears the pending state either way.
  std::optional<RecordedEvent> flush();

  // The time of the pending burst's first key; absent when nothing is pending.
  std::optional<std::int64_t> pendingStartTimestampMs() const;
  bool hasPendingText() const { return !pendingText.empty(); }
  // Forgets the pending burst without emitting it (times back to 0).
  void resetPending();

  // "control+shift+tab"; absent without modifiers.
  static std::optional<std::string> keyEquivalent(std::string_view key,
                                                  const std::vector<std::string>& modifiers);
  static bool sameInputTarget(const std::optional<TargetIdentity>& a,
                              const std::optional<TargetIdentity>& b);

  // The state is plain data; its owner may read it.
  Options options;
  std::string pendingText;
  std::optional<TargetIdentity> pendingTarget;
  std::optional<EventApp> pendingApp;
  std::optional<EventWindow> pendingWindow;
  std::int64_t pendingStartMs = 0;
  std::int64_t pendingLastMs = 0;
  bool pendingSecure = false;

 private:
  RecordedEvent pendingTextEvent() const;
  void clear();
  void startBurst(std::string_view character, std::int64_t timestampMs,
                  const std::optional<TargetIdentity>& target, const std::optional<EventApp>& app,
                  const std::optional<EventWindow>& window, bool secure);
  Output flushThenEmit(RecordedEvent event);
  Output flushOnly();
};

}  // namespace rr
