#pragma once
// Which element had the keyboard focus when a key was pressed. Keys are handled long
// after they were typed, and a focus read at that moment names wherever the focus went
// since; so focus changes are kept as they are reported, and each key is looked up by its
// place in the display's input order.
//
// A toolkit reports a focus change without saying which input caused it, only some time
// after. A change is therefore placed at an input that can move the focus (a press of a
// pointer button, a key that types no plain text) between the previous change and the
// report; where that is ambiguous, the side that keeps a secret is taken: a move into a
// secure field is placed at the earliest such input, a move out of one at the latest.
// A key whose focus is not known (nothing reported yet, inputs or changes dropped for
// room) counts as secure. So does a key after an input that may have moved the focus
// (a press, Tab, Return, a shortcut) when no change was placed there: a browser merges its
// reports and may never tell of a field the focus only passed through; and a key before
// such an input that its change may have come from.
//
// Some toolkits report each key press as they are about to handle it, in order with their
// focus reports. For their applications a key's focus is exact: the last change reported
// before its press was. Their keys (GTK 2 and 3) wait for that report however busy the
// application is, and one that never comes counts as secure. Others report presses as
// they read them, before the keys ahead are handled (Qt 5, which holds each key until its
// report is answered; Chromium, before its page has the key): those reports say nothing
// of the focus.
//
// An application whose main loop takes input and bus requests in turn (GTK, Qt) can settle
// such a key: once it has answered a request made after it handled the inputs, every focus
// change those inputs made has been reported, and where none was and the element it last
// reported focused still has the focus, those inputs moved nothing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RecordReplayCore/recorded_event.hpp"
#include "platform/event_tap/event_tap.hpp"

namespace rr {

class FocusTimeline {
 public:
  struct Focus {
    int32_t pid = 0;
    TargetIdentity target;
    bool secure = true;
    // The application reports its key presses in order with its focus changes (see
    // noteHandled).
    bool reportsKeys = false;
  };
  // What a key went to: `focus` absent when unknown; `secure` whenever the focus is not
  // known or is a secure field.
  struct Decision {
    std::optional<Focus> focus;
    bool secure = true;
  };
  struct Options {
    // How long after a key its focus is settled: reports of changes it caused are in, and
    // every input up to them has been noted.
    int64_t settleMs = 400;
    // Slack between the server's clock and ours when stamping reports.
    int64_t marginMs = 10;
    // How long after it was read a key of an application that reports its presses waits
    // for that report.
    int64_t handledWaitMs = 3000;
    // After this many of its keys in a row go unreported, an application is taken not to
    // report them after all.
    int unreportedLimit = 8;
    std::size_t maxInputs = 4096;
    std::size_t maxChanges = 128;
    // Whether a process's application answers in order (see confirm); default: none does.
    std::function<bool(int32_t pid)> answersInOrder;
    // Asks the application of `pid`, after every input read so far, whether the element
    // it last reported focused still has the focus: true only once its answer came after
    // it handled those inputs and every change it reported before that answer was noted.
    std::function<bool(int32_t pid)> confirm;
    std::function<int64_t()> nowMs;            // monotonic milliseconds; default: steady clock
    std::function<void(int64_t)> sleepUntilMs;  // default: sleeps the calling thread
  };

  FocusTimeline();
  explicit FocusTimeline(Options options);

  // A raw input, in the display's order, as soon as it is read; `atMs` when it was read
  // (monotonic).
  // `movesFocus`: an input after which the focus is unknown until a change is placed there
  // (see movesFocus); `keycode` the display's key code, 0 when unknown.
  void noteInput(const InputStamp& stamp, bool mayMoveFocus, int64_t atMs, bool keyPress = false,
                 std::optional<bool> movesFocus = std::nullopt, uint32_t keycode = 0, std::string text = {});
  void noteInput(const platform::event_tap::Event& event);
  // A focus change as reported, received at `atMs` (monotonic); returns its number for
  // `setTarget`.
  uint64_t noteFocus(Focus focus, int64_t atMs);
  uint64_t noteFocus(Focus focus);
  // A key press as reported by the application about to handle it, by its server time
  // and display key code (0 when unknown).
  void noteHandled(uint32_t serverTime, uint32_t keycode = 0);
  // A fuller identity of a reported change's element, read after the report.
  void setTarget(uint64_t change, TargetIdentity target);

  // How many inputs that may move the focus (see movesFocus) came after input `after` up
  // to and with input `upTo`, by serial.
  int movesBetween(uint64_t after, uint64_t upTo) const;
  // The inputs read after input `serial`, oldest first, at most `max`: what each typed
  // (empty for none) and whether it may have moved the focus.
  struct Later {
    std::string text;
    bool moves = false;
    int64_t readAtMs = 0;
  };
  std::vector<Later> inputsAfter(uint64_t serial, std::size_t max) const;
  // When an input was read (monotonic), while it is kept.
  std::optional<int64_t> readAtMs(uint64_t serial) const;
  // A reported change by its number, while it is kept.
  std::optional<Focus> change(uint64_t id) const;

  // Whether the process ever reported a focus change: others (not on the accessibility
  // bus) can tell nothing here.
  bool knows(int32_t pid) const;

  // The focus of a key, once settled (waits until then); `pid` the process it went to.
  Decision decide(const InputStamp& stamp, int32_t pid = 0);
  // The focus of a key from what is known now; `pid` as for decide.
  Decision lookup(const InputStamp& stamp, int32_t pid = 0) const;

  // Whether an input may move the focus: pointer presses, Tab, and keys that type no plain
  // text (navigation, Return, Escape, function keys) or are held with Control, Alt or
  // Command.
  static bool mayMoveFocus(const platform::event_tap::Event& event);
  // Of those, the ones that move it in the ordinary run of things: all but the caret and
  // editing keys (arrows, Home, End, pages, Backspace, Delete) pressed alone.
  static bool movesFocus(const platform::event_tap::Event& event);

 private:
  struct Input {
    uint64_t serial = 0;
    int64_t serverMs = 0;  // unwrapped
    int64_t readMs = 0;
    bool mover = false;
    bool moves = false;  // the focus is unknown after it until a change is placed there
    bool key = false;
    uint32_t keycode = 0;
    uint64_t handled = 0;  // the report of its handling, in order of reports; 0 before
    std::string text;      // what a key typed, UTF-8; empty for others
  };
  struct Change {
    uint64_t id = 0;
    Focus focus;
    int64_t receivedMs = 0;
    uint64_t order = 0;  // in order of reports
  };
  struct Handled {
    uint32_t serverTime = 0;
    uint32_t keycode = 0;
    uint64_t order = 0;
  };
  int64_t nowMs() const;
  // Serial after which each change holds, in order of the changes.
  std::vector<uint64_t> positions() const;
  uint64_t placeChange(const Change& change, uint64_t previous, bool previousSecure) const;
  const Input* find(uint64_t serial) const;
  bool match(Handled h);
  // Whether the focus of a key at `serial` under change `governing` (-1: the starting
  // state) placed at `at` is known for certain.
  bool certain(uint64_t serial, std::ptrdiff_t governing, const std::vector<uint64_t>& at) const;
  int64_t latestServerMs(const Change& change) const;
  std::optional<Focus> focusBefore(uint64_t order) const;
  bool expectsReports(int32_t pid) const;
  bool waitForReport(std::unique_lock<std::mutex>& l, uint64_t serial, int32_t pid);
  // Settles a key whose focus is unknown only for inputs that may have moved it, by
  // asking its application (see Options::confirm).
  Decision confirmed(const InputStamp& stamp, int32_t pid);

  Options o_;
  mutable std::mutex m_;
  std::deque<Input> inputs_;
  std::deque<Change> changes_;
  std::optional<int64_t> offsetMs_;  // our clock minus the server's, least seen
  std::optional<uint32_t> lastServer_;
  int64_t serverEpoch_ = 0;
  // The state before the first kept change: absent when unknown; holds after `baseSerial_`.
  std::optional<Focus> base_;
  uint64_t baseSerial_ = 0;
  uint64_t baseOrder_ = 0;
  uint64_t nextChange_ = 0;
  uint64_t nextOrder_ = 0;
  std::deque<Handled> unmatched_;  // reports that came before their key was read
  std::vector<int32_t> pids_;
  std::vector<std::pair<int32_t, int>> reporting_;  // pid, its keys unreported in a row
};

}  // namespace rr
