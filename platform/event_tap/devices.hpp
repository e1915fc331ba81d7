#pragma once
// Linux keyboards as the session's input for the event tap stand-in: every evdev keyboard
// is grabbed and read, each key becomes an event posted through the taps, and what no tap
// swallowed is typed again through a uinput keyboard. Needs read access to
// /dev/input/event* and write access to /dev/uinput.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/event_tap/event_tap.hpp"

namespace platform::event_tap::devices {

// Whether the devices can be used; otherwise why not.
bool available(std::string* whyNot = nullptr);

// Starts the reader (and turns trust on) when the devices are available; idempotent.
bool start();
// Releases the keyboards and ends the reader.
void stop();

// Turns Linux key reports into the session's events, keeping the modifier flags.
class Translator {
 public:
  // value: 1 press, 0 release, 2 auto-repeat. Nullopt for keys the session has no code for.
  std::optional<Event> translate(std::uint16_t evdevCode, int value);
  std::uint64_t flags() const { return flags_; }

 private:
  std::uint64_t flags_ = 0;
  std::uint8_t held_[6] = {};  // left/right counts per modifier: shift, control, alt, command; fn; caps
};

}  // namespace platform::event_tap::devices
