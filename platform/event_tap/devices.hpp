#pragma once
// Linux keyboards as the session's input for the event tap stand-in: every evdev keyboard
// is grabbed and read, each key becomes an event posted through the taps, and what no tap
// swallowed is typed again through a uinput keyboard of our own; the pointer motion of a
// keyboard that also points is passed on through it too. A keyboard is grabbed only once
// none of its keys is held, so every release we pass on follows a press we passed on.
// Keyboards plugged in (or made readable) later are taken as they appear, also when there
// was none at first; unplugged ones are let go. Needs read access to /dev/input/event*
// and write access to /dev/uinput.

#include <linux/input.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_tap/event_tap.hpp"

namespace platform::event_tap::devices {

// The name our re-typing keyboard carries; a device by that name is never read.
inline constexpr const char* kRetyperName = "vexa re-typed keys";

struct DeviceIdentity {
  bool keyboard = false;  // reports letter keys and the space bar
  std::string name;
  std::uint16_t bustype = 0;
};

// What the reader does to the system: the input folder, its device nodes and the
// re-typing keyboard. Tests put a folder of fake nodes in its place.
class DeviceLayer {
 public:
  virtual ~DeviceLayer() = default;
  virtual std::string inputFolder() const = 0;
  // A device node opened for non-blocking reads; -1 when it cannot be opened.
  virtual int openDevice(const std::string& path) = 0;
  virtual std::optional<DeviceIdentity> identify(int fd) = 0;
  // Whether any key of the device is down right now; nullopt when it cannot tell.
  virtual std::optional<bool> anyKeyHeld(int fd) = 0;
  virtual bool grab(int fd, bool on) = 0;
  virtual void closeDevice(int fd) = 0;
  virtual bool canCreateRetyper() = 0;
  // Our keyboard (with relative pointer axes) that passed-through keys and motion are
  // typed on; -1 when it cannot be made.
  virtual int createRetyper() = 0;
  virtual void retype(int fd, const input_event* events, std::size_t count) = 0;
  virtual void destroyRetyper(int fd) = 0;
};

// The system's: /dev/input and /dev/uinput.
std::shared_ptr<DeviceLayer> systemLayer();
// The layer the next start uses; null puts the system's back.
void setDeviceLayer(std::shared_ptr<DeviceLayer> layer);

// Whether the devices can be used; otherwise why not.
bool available(std::string* whyNot = nullptr);

// One user per binding or recording: the first starts the reader, which takes the
// keyboards there and watches the input folder for more (trust turns on with the first
// keyboard taken); the last one gone lets them go, removes the re-typing keyboard and
// ends the reader. Both answer whether the reader runs afterwards.
bool acquire();
bool release();
// Looks at the input folder again while there are users, e.g. once access was granted.
bool retry();
bool running();

// A user for the life of the object.
class Use {
 public:
  Use() { acquire(); }
  ~Use() { release(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
};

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
