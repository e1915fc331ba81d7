#pragma once
// Stand-in for the session event tap service: taps that see (and, unless listen-only,
// may swallow) input events before applications do, the per-thread run loop their
// callbacks run in, the session's key and flag state, and the accessibility trust that
// taps need. Events come from a backend: the scripted one tests drive, or a device one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::event_tap {

enum class EventType : std::uint32_t {
  null = 0,
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  rightMouseDragged = 7,
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  scrollWheel = 22,
  otherMouseDown = 25,
  otherMouseUp = 26,
  otherMouseDragged = 27,
  tapDisabledByTimeout = 0xFFFFFFFEu,
  tapDisabledByUserInput = 0xFFFFFFFFu,
};

constexpr std::uint64_t maskBit(EventType type) { return std::uint64_t{1} << static_cast<std::uint32_t>(type); }

// Integer fields an event carries (the numbers are the service's own).
enum class Field : std::uint32_t {
  mouseEventClickState = 1,
  mouseEventButtonNumber = 3,
  keyboardEventAutorepeat = 8,
  keyboardEventKeycode = 9,
  eventTargetUnixProcessID = 40,
  eventTargetWindow = 51,
};

// Flag bits of an event and of the session's flag state.
namespace flag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t alternate = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t secondaryFn = 0x800000;
}  // namespace flag

struct Event {
  EventType type = EventType::null;
  std::uint64_t flags = 0;
  std::int64_t keycode = 0;
  std::int64_t autorepeat = 0;
  std::int64_t clickState = 0;
  std::int64_t buttonNumber = 0;
  std::int64_t targetPID = 0;     // the process the event goes to; 0 when unknown
  std::int64_t targetWindow = 0;  // the window under the pointer; 0 when unknown
  double x = 0;
  double y = 0;
  std::uint64_t timestamp = 0;  // system uptime in nanoseconds; 0 when the backend has none
  std::u16string unicode;       // the text a key event types
  // A key down that went into a dead-key or compose sequence: it types nothing of its
  // own, and the sequence's text comes with the key that ends it.
  bool composing = false;
  // Where the input stands in the display's own order: the server's millisecond time
  // (wraps) and a count that grows with every key and button; 0 when the backend has none.
  std::uint32_t serverTime = 0;
  std::uint64_t serial = 0;
  std::uint32_t displayKeycode = 0;  // the display server's code of a key; 0 when none

  std::int64_t integerField(Field field) const;
};

enum class Location { hid, session, annotatedSession };
enum class Placement { headInsert, tailAppend };
enum class Options { defaultTap, listenOnly };

// Returns the event to let it through (possibly changed) or nullopt to swallow it. A
// listen-only tap's answer is ignored.
using Callback = std::function<std::optional<Event>(EventType, const Event&)>;

// A created tap (the service's port). Invalidating it is final.
class Tap {
 public:
  virtual ~Tap() = default;
  virtual bool isValid() const = 0;
  virtual void invalidate() = 0;
  virtual void enable(bool on) = 0;
  virtual bool isEnabled() const = 0;
};

// Null when the process may not tap the session (no accessibility trust, or no access
// to listen to input events).
std::shared_ptr<Tap> createTap(Location location, Placement placement, Options options, std::uint64_t mask,
                               Callback callback);

// The calling thread's run loop. A tap's callback runs on the thread whose run loop holds
// the tap's source, inside runInMode.
class RunLoop {
 public:
  enum class Result { finished, stopped, timedOut, handledSource };
  static RunLoop& current();
  virtual ~RunLoop() = default;
  virtual void addSource(const std::shared_ptr<Tap>& tap) = 0;
  virtual void removeSource(const std::shared_ptr<Tap>& tap) = 0;
  // Runs until `seconds` pass, or one event was handled when `returnAfterSourceHandled`.
  virtual Result runInMode(double seconds, bool returnAfterSourceHandled) = 0;
  // Called, on the posting thread, whenever an event or a notice is queued for one of this
  // loop's sources, so a thread that runs the loop from its own event loop is woken rather
  // than polling. Replaces the previous handler; an empty one removes it. It must not call
  // into the run loop.
  virtual void setWakeHandler(std::function<void()> handler) = 0;
};

// One entry of the session's list of installed taps.
struct TapInformation {
  std::uint32_t eventTapID = 0;
  Location tapPoint = Location::session;
  Options options = Options::defaultTap;
  std::uint64_t eventsOfInterest = 0;
  std::int32_t tappingProcess = 0;
  std::int32_t processBeingTapped = 0;  // 0: every process
  bool enabled = false;
};

// Every installed tap, or nullopt when the list cannot be read. A tap counts as enabled
// only while the session's input reaches it.
std::optional<std::vector<TapInformation>> tapList();

// Whether the process may listen to input events (no prompt).
bool preflightListenEventAccess();

// The combined session state: whether a key (by virtual key code) is down, and the flags.
bool keyState(std::uint16_t keycode);
std::uint64_t flagsState();

// Whether the process is trusted for accessibility (no prompt).
bool isProcessTrusted();

}  // namespace platform::event_tap
