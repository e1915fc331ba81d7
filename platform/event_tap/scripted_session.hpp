#pragma once
// The scripted input session behind the event tap stand-in: tests switch trust on and
// off, post input events and read what each tap decided, and switch taps off as the
// service does (by time-out or by user input).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/event_tap/event_tap.hpp"

namespace platform::event_tap::scripted {

// Forgets every tap, key and flag; trust off; the answer time-out back to one second.
void reset();
void setTrusted(bool trusted);
// Listen access (on after a reset): without it no tap can be created.
void setListenEventAccess(bool allowed);
// Whether input reaches the taps (on after a reset); off, the tap list shows every tap
// disabled, as when the session's input source went away.
void setInputLive(bool live);
// Makes the tap list unreadable (nullopt) while set.
void setTapListReadable(bool readable);

struct Outcome {
  bool swallowed = false;
  // What applications receive (the event as the last tap passed it on) unless swallowed.
  std::optional<Event> delivered;
};

// Posts one input event through the enabled taps whose mask selects it, head first, and
// waits for each tap's answer. A tap that does not answer within the answer time-out is
// switched off by time-out (its callback gets the notice) and the event passes it.
// The session's key and flag state changes before any tap sees the event.
Outcome post(const Event& event);

// Session state without an event, e.g. a key held down before a tap existed.
void setKeyDown(std::uint16_t keycode, bool down);
void setFlags(std::uint64_t flags);

void setAnswerTimeout(std::chrono::milliseconds timeout);

// Switches every enabled tap off and sends each the matching notice.
void disableAllByTimeout();
void disableAllByUserInput();

// Valid taps now, and taps ever created since the last reset (probes included).
std::size_t liveTapCount();
std::size_t tapsCreated();

}  // namespace platform::event_tap::scripted
