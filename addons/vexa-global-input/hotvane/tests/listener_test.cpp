#include <gtest/gtest.h>

#include "hotvane/hotkey/guard.hpp"
#include "hotvane/hotkey/record.hpp"

using namespace hotvane;

namespace {

KeyEvent press(Key k, std::uint32_t m = 0, bool repeat = false) { return {k, keyCode(k), m, false, repeat}; }
KeyEvent release(Key k, std::uint32_t m = 0) { return {k, keyCode(k), m, true, false}; }
constexpr auto C = mods::Ctrl, S = mods::Shift, Al = mods::Alt, F = mods::Fn;

struct Binding {
  BindingMailbox::Ends box = BindingMailbox::make();
  std::unique_ptr<ControlChannel::Sender> control;
  std::unique_ptr<BindingListener> listener;

  explicit Binding(std::string_view text, bool pass = false) {
    auto [tx, rx] = ControlChannel::make();
    control = std::move(tx);
    listener = std::make_unique<BindingListener>(std::get<Hotkey>(parse_hotkey(text)), pass, std::move(rx),
                                                 std::move(box.sender));
  }
  // Feeds the events; returns the messages ("D", "U") and swallow marks ("s") in order.
  std::string feed(std::initializer_list<KeyEvent> events) {
    std::string out;
    for (const auto& e : events) {
      if (listener->handle(e)) out += 's';
      while (auto m = box.receiver->tryReceive()) out += m->kind == BindingMessage::Kind::Down ? 'D' : 'U';
    }
    return out;
  }
};

struct Record {
  CountedFlag counted = std::make_shared<std::atomic<bool>>(true);
  RecordingMailbox::Ends box = RecordingMailbox::make();
  std::unique_ptr<RecordingListener> listener;

  Record() {
    ++active_recordings();
    listener = std::make_unique<RecordingListener>(counted, std::move(box.sender));
  }
  ~Record() { uncount(counted); }
  std::string feed(std::initializer_list<KeyEvent> events) {
    std::string out;
    for (const auto& e : events) {
      listener->handle(e);
      while (auto m = box.receiver->tryReceive()) {
        if (!out.empty()) out += ' ';
        switch (m->kind) {
          case RecordingMessage::Kind::Candidate: out += "candidate " + format_hotkey(m->hotkey); break;
          case RecordingMessage::Kind::Recorded: out += "recorded " + format_hotkey(m->hotkey); break;
          case RecordingMessage::Kind::Cancelled: out += "cancelled"; break;
        }
      }
    }
    return out;
  }
};

}  // namespace

TEST(HotvaneBindingListener, PressReleaseAndSwallowing) {
  // Ctrl+A: Down at A, Up at A's release even after Ctrl went first; repeats swallowed.
  EXPECT_EQ(Binding("Ctrl+A").feed({press(Key::ControlLeft, C), press(Key::A, C), press(Key::A, C, true),
                                     release(Key::ControlLeft), release(Key::A)}),
            "sDss" "U");
  // Extra modifier, or a bare A with Shift held: no Down.
  EXPECT_EQ(Binding("Ctrl+A").feed({press(Key::A, C | S), press(Key::A, C | S, true)}), "");
  EXPECT_EQ(Binding("A").feed({press(Key::A, S)}), "");
  // A side modifier key alone ignores its own flag, but not another modifier.
  EXPECT_EQ(Binding("ShiftLeft").feed({press(Key::ShiftLeft, S), release(Key::ShiftLeft)}), "sDU");
  EXPECT_EQ(Binding("ShiftLeft").feed({press(Key::ShiftLeft, S | C)}), "");
  // Modifiers only: Down with the second, letters pass, Shift does not end it, a loss does.
  EXPECT_EQ(Binding("Ctrl+Alt").feed({press(Key::ControlLeft, C), press(Key::AltLeft, C | Al), press(Key::B, C | Al),
                                       press(Key::ShiftLeft, C | Al | S), release(Key::AltLeft, C | S)}),
            "sD" "" "" "U");
  EXPECT_EQ(Binding("Fn").feed({press(Key::Fn, F), release(Key::Fn)}), "sDU");
  // Pass: same messages, nothing swallowed.
  EXPECT_EQ(Binding("Ctrl+A", true).feed({press(Key::A, C), release(Key::A)}), "DU");
  // A raw mask above the named bits never matches.
  EXPECT_EQ(Binding("0x20+A").feed({press(Key::A, 0)}), "");
  // Unknown keys match by code too.
  Binding unknown("Unknown(0x4C)");
  EXPECT_EQ(unknown.feed({{Key::Unknown, 0x4D, 0, false, false}, {Key::Unknown, 0x4C, 0, false, false}}), "sD");
}

TEST(HotvaneBindingListener, PauseRecordingsAndStop) {
  Binding b("Ctrl+A");
  b.control->send(false);
  EXPECT_EQ(b.feed({press(Key::A, C), release(Key::A)}), "");
  b.control->send(true);
  EXPECT_EQ(b.feed({press(Key::A, C)}), "sD");
  b.control->send(false);  // paused while held: the Up still comes
  EXPECT_EQ(b.feed({release(Key::A)}), "U");
  b.control->send(true);
  {
    EXPECT_EQ(b.feed({press(Key::A, C)}), "sD");
    Record r;  // a recording starts: no Down, nothing swallowed, the pending Up still comes
    EXPECT_EQ(b.feed({release(Key::A), press(Key::A, C)}), "U");
  }
  EXPECT_EQ(b.feed({release(Key::A), press(Key::A, C)}), "sD");
  b.box.guard.reset();  // stopped
  EXPECT_EQ(b.feed({release(Key::A), press(Key::A, C)}), "");
}

TEST(HotvaneRecordingListener, Sequences) {
  EXPECT_EQ(Record().feed({press(Key::ControlLeft, C), press(Key::ShiftLeft, C | S), press(Key::A, C | S),
                           release(Key::ShiftLeft, C), release(Key::A, C), release(Key::ControlLeft)}),
            "candidate ControlLeft candidate Ctrl+Shift candidate Ctrl+Shift+A recorded Ctrl+Shift+A");
  EXPECT_EQ(Record().feed({press(Key::AltRight, Al), release(Key::AltRight)}), "candidate AltRight recorded AltRight");
  EXPECT_EQ(Record().feed({press(Key::Fn, F), release(Key::Fn)}), "candidate Fn recorded Fn");
  EXPECT_EQ(Record().feed({press(Key::ControlLeft, C), press(Key::AltLeft, C | Al), release(Key::AltLeft, C),
                           release(Key::ControlLeft)}),
            "candidate ControlLeft candidate Ctrl+Alt recorded Ctrl+Alt");
  EXPECT_EQ(Record().feed({press(Key::A), press(Key::ControlLeft, C), release(Key::A, C), release(Key::ControlLeft)}),
            "candidate A recorded A");
  EXPECT_EQ(Record().feed({press(Key::A), press(Key::B)}), "candidate A candidate B");
  EXPECT_EQ(Record().feed({press(Key::Escape)}), "cancelled");
  EXPECT_EQ(Record().feed({press(Key::ShiftLeft, S), press(Key::Escape, S)}),
            "candidate ShiftLeft candidate Shift+Escape");
  EXPECT_EQ(Record().feed({release(Key::A)}), "");
}

TEST(HotvaneRecordingListener, CountDropsOnceAndFinishedStopsSwallowing) {
  const int before = active_recordings();
  Record r;
  EXPECT_EQ(active_recordings(), before + 1);
  EXPECT_TRUE(r.listener->handle(press(Key::A)));
  EXPECT_TRUE(r.listener->handle(release(Key::A)));  // the finishing event is swallowed too
  EXPECT_EQ(active_recordings(), before);
  uncount(r.counted);  // cancel() after "recorded"
  EXPECT_EQ(active_recordings(), before);
  EXPECT_FALSE(r.listener->handle(press(Key::B)));
}
