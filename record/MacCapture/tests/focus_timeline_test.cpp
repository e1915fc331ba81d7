#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacCapture/focus_timeline.hpp"

using namespace rr;

namespace {

// One script step: an input typed at a server time, or a focus report received then.
struct Step {
  char what;         // 'k' plain key, 'm' key or press that may move the focus, 'c' caret key, 'f' report
  int64_t atMs;      // server time of an input; our time of a report (the clocks agree here)
  std::string role;  // of a report's element
};

// What each input was decided as, one letter per input: 'p' plain text into the element
// named by its role's first letter after "AX" ('T' text field), 'S' secure.
std::string decideAll(const std::vector<Step>& steps, FocusTimeline::Options options = {}) {
  int64_t now = 0;
  options.nowMs = [&now] { return now; };
  options.sleepUntilMs = [&now](int64_t until) { now = std::max(now, until); };
  FocusTimeline timeline(options);
  std::vector<InputStamp> inputs;
  uint64_t serial = 0;
  for (const auto& s : steps) {
    if (s.what == 'f') {
      FocusTimeline::Focus f;
      f.pid = 7;
      f.target.role = s.role;
      f.secure = s.role == "AXSecureTextField";
      timeline.noteFocus(f, s.atMs);
      continue;
    }
    InputStamp stamp{static_cast<uint32_t>(s.atMs), ++serial};
    timeline.noteInput(stamp, s.what == 'm' || s.what == 'c', s.atMs, false, s.what == 'm');
    inputs.push_back(stamp);
  }
  now = 1'000'000;
  std::string out;
  for (const auto& in : inputs) {
    auto d = timeline.decide(in);
    if (d.secure) out += 'S';
    else out += d.focus->target.role->substr(2, 1);
  }
  return out;
}

// A login form: user name, Tab, password, Tab, notes; the toolkit reports each change
// `lag` ms after the last key, well after the keys that followed the Tab.
std::vector<Step> loginForm(int64_t gap, int64_t lag) {
  std::vector<Step> steps = {{'f', -100, "AXTextField"}};
  int64_t t = 100;
  auto type = [&](const std::string& text) {
    for (char c : text) steps.push_back({c == '\t' ? 'm' : 'k', t += gap, ""});
  };
  type("alice\t");
  const int64_t firstTab = t;
  type("secretpw\t");
  const int64_t secondTab = t;
  type("notes");
  steps.push_back({'f', firstTab + lag, "AXSecureTextField"});
  steps.push_back({'f', secondTab + lag, "AXComboBox"});
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.atMs < b.atMs; });
  return steps;
}

}  // namespace

TEST(FocusTimelineTest, KeysGoWhereTheFocusWasWhenTheyWereTyped) {
  // Reports that come in long after the keys still place each change at its Tab.
  const std::string expected = "TTTTTT" "SSSSSSSSS" "CCCCC";
  for (auto [gap, lag] : std::vector<std::pair<int64_t, int64_t>>{{0, 300}, {1, 200}, {12, 150}, {40, 5}, {150, 30}})
    EXPECT_EQ(decideAll(loginForm(gap, lag)), expected) << "gap " << gap << " lag " << lag;
}

TEST(FocusTimelineTest, DoubtFallsOnTheSecureSide) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing reported yet", {{'k', 10, ""}, {'k', 20, ""}}, "SS"},
      {"a key before the first report",
       {{'k', 10, ""}, {'f', 15, "AXTextField"}, {'k', 20, ""}},
       "SS"},  // the report may be about a change after the first key, but the second is later still
      // A move into a password field with no input that could have caused it: every key
      // since the previous change may have gone there.
      {"into a secret without a cause",
       {{'f', -100, "AXTextField"}, {'k', 10, ""}, {'k', 20, ""}, {'f', 30, "AXSecureTextField"}, {'k', 40, ""}},
       "SSS"},
      // Out of a password field: Return (stays) then Tab (leaves), both before the report:
      // the change is placed at the later one.
      {"out of a secret at the last candidate",
       {{'f', -100, "AXSecureTextField"},
        {'k', 10, ""},
        {'m', 20, ""},
        {'k', 30, ""},
        {'m', 40, ""},
        {'k', 50, ""},
        {'f', 60, "AXTextField"}},
       "SSSST"},
      // Out of a password field with no candidate: at the last input before the report.
      {"out of a secret without a cause",
       {{'f', -100, "AXSecureTextField"}, {'k', 10, ""}, {'k', 20, ""}, {'f', 30, "AXTextField"}, {'k', 45, ""}},
       "SST"},
      // Into a password field: the earliest candidate, though a later one came too.
      {"into a secret at the first candidate",
       {{'f', -100, "AXTextField"},
        {'k', 10, ""},
        {'m', 20, ""},
        {'k', 30, ""},
        {'m', 40, ""},
        {'k', 50, ""},
        {'f', 60, "AXSecureTextField"}},
       "TTSSS"},
  };
  for (const auto& c : cases) EXPECT_EQ(decideAll(c.steps), c.expected) << c.name;
}

TEST(FocusTimelineTest, DroppedHistoryIsUnknown) {
  // Room for three inputs: the first two typed are forgotten and count as secure.
  FocusTimeline::Options small;
  small.maxInputs = 3;
  EXPECT_EQ(decideAll({{'f', -100, "AXTextField"}, {'k', 10, ""}, {'k', 20, ""}, {'k', 30, ""}, {'k', 40, ""}, {'k', 50, ""}},
                      small),
            "SSTTT");
  // Room for one change: the older one becomes the starting state; keys typed before it
  // took effect are forgotten.
  FocusTimeline::Options one;
  one.maxChanges = 1;
  EXPECT_EQ(decideAll({{'f', -100, "AXTextField"},
                       {'k', 10, ""},
                       {'m', 20, ""},
                       {'k', 30, ""},
                       {'f', 35, "AXSecureTextField"},
                       {'m', 40, ""},
                       {'k', 50, ""},
                       {'f', 55, "AXComboBox"}},
                      one),
            "SSSSC");
}

TEST(FocusTimelineTest, KeysWaitUntilSettledAndServerTimeWraps) {
  int64_t now = 0;
  std::vector<int64_t> slept;
  FocusTimeline::Options o;
  o.settleMs = 250;
  o.nowMs = [&now] { return now; };
  o.sleepUntilMs = [&](int64_t until) {
    slept.push_back(until);
    now = until;
  };
  FocusTimeline timeline(o);
  FocusTimeline::Focus field;
  field.pid = 7;
  field.target.role = "AXTextField";
  field.secure = false;
  // Our clock is 1000 ahead of the server's, whose time wraps between the two keys.
  timeline.noteFocus(field, 500);
  const InputStamp a{0xFFFFFFF0u, 1}, b{0x10u, 2};
  timeline.noteInput(a, false, 1000);
  timeline.noteInput(b, false, 1032);
  now = 1040;
  EXPECT_FALSE(timeline.decide(b).secure);
  EXPECT_EQ(slept, std::vector<int64_t>{1032 + 250});
  EXPECT_FALSE(timeline.decide(a).secure);
  EXPECT_EQ(slept.size(), 1u);  // already settled
  EXPECT_TRUE(timeline.knows(7));
  EXPECT_FALSE(timeline.knows(8));
}

TEST(FocusTimelineTest, WhatMayMoveTheFocus) {
  namespace et = platform::event_tap;
  struct Case {
    const char* name;
    et::EventType type;
    int64_t keycode;
    std::u16string text;
    uint64_t flags;
    bool moves;
    bool leavesUnknown;  // until a change is reported
    bool composing = false;
  };
  const std::vector<Case> cases = {
      {"letter", et::EventType::keyDown, 0, u"a", 0, false, false},
      {"shifted letter", et::EventType::keyDown, 0, u"A", et::flag::shift, false, false},
      {"space", et::EventType::keyDown, 49, u" ", 0, false, false},
      {"Tab", et::EventType::keyDown, 48, u"\t", 0, true, true},
      {"Shift+Tab", et::EventType::keyDown, 48, u"", et::flag::shift, true, true},
      {"Return", et::EventType::keyDown, 36, u"\r", 0, true, true},
      {"Escape", et::EventType::keyDown, 53, u"\x1b", 0, true, true},
      {"Delete", et::EventType::keyDown, 117, u"\x7f", 0, true, false},
      {"Backspace", et::EventType::keyDown, 51, u"\b", 0, true, false},
      {"arrow", et::EventType::keyDown, 125, u"", 0, true, false},
      {"Control arrow", et::EventType::keyDown, 125, u"", et::flag::control, true, true},
      {"function key", et::EventType::keyDown, 97, u"", 0, true, true},
      {"Alt mnemonic", et::EventType::keyDown, 35, u"p", et::flag::alternate, true, true},
      {"Control shortcut", et::EventType::keyDown, 37, u"l", et::flag::control, true, true},
      {"key up", et::EventType::keyUp, 48, u"", 0, false, false},
      {"left press", et::EventType::leftMouseDown, 0, u"", 0, true, true},
      {"right press", et::EventType::rightMouseDown, 0, u"", 0, true, true},
      {"release", et::EventType::leftMouseUp, 0, u"", 0, false, false},
      // Its text comes with the key after it.
      {"dead key", et::EventType::keyDown, 33, u"", 0, false, false, true},
  };
  for (const auto& c : cases) {
    et::Event e;
    e.type = c.type;
    e.keycode = c.keycode;
    e.unicode = c.text;
    e.flags = c.flags;
    e.composing = c.composing;
    EXPECT_EQ(FocusTimeline::mayMoveFocus(e), c.moves) << c.name;
    EXPECT_EQ(FocusTimeline::movesFocus(e), c.leavesUnknown) << c.name;
  }
}

namespace {

// Options on a clock that sleeping moves forward.
FocusTimeline::Options onClock(int64_t& now) {
  FocusTimeline::Options options;
  options.nowMs = [&now] { return now; };
  options.sleepUntilMs = [&now](int64_t until) { now = std::max(now, until); };
  return options;
}

FocusTimeline::Focus textField(bool reportsKeys) {
  FocusTimeline::Focus f;
  f.pid = 7;
  f.target.role = "AXTextField";
  f.secure = false;
  f.reportsKeys = reportsKeys;
  return f;
}

// A login form whose application reports each key press as it handles it, all of them
// `busyMs` after they were typed, with its focus changes in between.
std::string decideBusyForm(int64_t gap, int64_t busyMs, bool reportKeys) {
  int64_t now = 0;
  FocusTimeline timeline(onClock(now));
  auto focus = [&](const char* role) {
    FocusTimeline::Focus f;
    f.pid = 7;
    f.target.role = role;
    f.secure = std::string(role) == "AXSecureTextField";
    f.reportsKeys = true;
    timeline.noteFocus(f, now);
  };
  focus("AXTextField");
  std::vector<std::pair<InputStamp, char>> keys;
  uint64_t serial = 0;
  for (char c : std::string("alice\tsecretpw\tnotes")) {
    now += gap;
    InputStamp stamp{static_cast<uint32_t>(1000 + now), ++serial};
    timeline.noteInput(stamp, c == '\t', now, true);
    keys.emplace_back(stamp, c);
  }
  const std::vector<const char*> fields = {"AXSecureTextField", "AXComboBox"};
  std::size_t field = 0;
  now += busyMs;
  for (auto& [stamp, c] : keys) {
    if (reportKeys) timeline.noteHandled(stamp.serverTime);
    if (c == '\t') focus(fields[field++]);
  }
  std::string out;
  for (auto& [stamp, c] : keys) {
    auto d = timeline.decide(stamp, 7);
    out += d.secure ? 'S' : d.focus->target.role->at(2);
  }
  return out;
}

}  // namespace

TEST(FocusTimelineTest, KeysAnApplicationReportsTakeTheFocusBeforeTheirReport) {
  // However late the application handles them, even with every key in one millisecond.
  for (auto [gap, busy] : std::vector<std::pair<int64_t, int64_t>>{{0, 800}, {12, 800}, {40, 2500}, {80, 10}})
    EXPECT_EQ(decideBusyForm(gap, busy, true), "TTTTTT" "SSSSSSSSS" "CCCCC") << "gap " << gap << " busy " << busy;
  // Reports that never come: the keys waited for are secure (after eight the application
  // is no longer waited for).
  EXPECT_EQ(decideBusyForm(12, 800, false).substr(0, 8), std::string(8, 'S'));
}

TEST(FocusTimelineTest, ReportsReadBeforeTheirKeyAreMatchedAndSilenceEndsTheWait) {
  int64_t now = 0;
  auto options = onClock(now);
  options.unreportedLimit = 2;
  FocusTimeline timeline(options);
  timeline.noteFocus(textField(true), 0);
  // The application's report is read before the display's copy of the key, and before
  // that of an earlier key that went elsewhere.
  timeline.noteHandled(500);
  timeline.noteInput(InputStamp{490, 1}, false, 1, true);
  timeline.noteInput(InputStamp{500, 2}, false, 1, true);
  const auto first = timeline.decide(InputStamp{500, 2}, 7);
  EXPECT_FALSE(first.secure);
  EXPECT_EQ(now, 0) << "a reported key waits for nothing";
  // Two keys never reported wait their time and are secure; then the application is no
  // longer waited for and its keys are placed as other applications' are.
  for (uint64_t serial : {3, 4}) {
    timeline.noteInput(InputStamp{static_cast<uint32_t>(600 + serial), serial}, false, now, true);
    const auto before = now;
    EXPECT_TRUE(timeline.decide(InputStamp{static_cast<uint32_t>(600 + serial), serial}, 7).secure) << serial;
    EXPECT_EQ(now - before, options.handledWaitMs) << serial;
  }
  timeline.noteInput(InputStamp{700, 5}, false, now, true);
  EXPECT_FALSE(timeline.decide(InputStamp{700, 5}, 7).secure);
}

// Chromium reports each press before its page has the key: such reports say nothing of
// where the key went, and its keys stay placed by the reported changes.
TEST(FocusTimelineTest, PressReportsOfAnApplicationNotKnownToReportInOrderAreNotTrusted) {
  int64_t now = 0;
  FocusTimeline timeline(onClock(now));
  timeline.noteFocus(textField(false), -100);
  // Tab, then the password's first letter, each reported at once; the page tells of the
  // password field only later.
  timeline.noteInput(InputStamp{100, 1}, true, 0, true);
  timeline.noteHandled(100);
  timeline.noteInput(InputStamp{110, 2}, false, 10, true);
  timeline.noteHandled(110);
  EXPECT_TRUE(timeline.decide(InputStamp{110, 2}, 7).secure);
  EXPECT_FALSE(timeline.decide(InputStamp{100, 1}, 7).secure) << "the Tab was typed in the text field";
}

// A browser merges its focus reports: an input that may move the focus and of which no
// change tells leaves the keys after it unknown, and so does one a change may have come
// from, for the keys before it. Caret keys do not count.
TEST(FocusTimelineTest, KeysAfterAnUnreportedMoveAreSecure) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
  };
  // 'c' is a caret key: it may move the focus for the placing of changes, but leaves the
  // focus known.
  const std::vector<Case> cases = {
      {"no report of the Tab", {{'f', -100, "AXTextField"}, {'k', 10, ""}, {'m', 20, ""}, {'k', 30, ""}}, "TTS"},
      // Only the last field is reported, after both Tabs: it may have been the first
      // Tab's, and the second may have moved on unreported.
      {"one report for two Tabs",
       {{'f', -100, "AXTextField"},
        {'k', 10, ""},
        {'m', 20, ""},
        {'k', 30, ""},
        {'m', 40, ""},
        {'k', 50, ""},
        {'f', 60, "AXComboBox"}},
       "TTSSS"},
      {"each Tab reported",
       {{'f', -100, "AXTextField"},
        {'k', 10, ""},
        {'m', 20, ""},
        {'f', 25, "AXComboBox"},
        {'k', 30, ""},
        {'m', 40, ""},
        {'f', 45, "AXTextField"},
        {'k', 50, ""}},
       "TTCCT"},
      {"a caret key", {{'f', -100, "AXTextField"}, {'k', 10, ""}, {'c', 20, ""}, {'k', 30, ""}}, "TTT"},
  };
  for (const auto& c : cases) EXPECT_EQ(decideAll(c.steps), c.expected) << c.name;
}

// A key after an input that may have moved the focus (here Return) with no change
// reported is settled by asking an application that answers in order; one that does not
// is never asked, and a change that comes in while asking is placed, not overruled.
TEST(FocusTimelineTest, AnApplicationThatAnswersInOrderConfirmsItsFocus) {
  struct Case {
    const char* name;
    bool inOrder;
    bool still;            // the confirmation's answer
    const char* arriving;  // the role of a change reported while asking, or none
    std::string decided;   // a, Return, b, c
    int asked;             // times the application was asked
  };
  // Return itself went to the field it was typed in.
  for (const auto& c : std::vector<Case>{{"not in order", false, true, nullptr, "TTSS", 0},
                                          {"still focused", true, true, nullptr, "TTTT", 1},
                                          {"focus gone", true, false, nullptr, "TTSS", 2},
                                          {"a change came in", true, true, "AXComboBox", "TTCC", 1}}) {
    int64_t now = 0;
    auto options = onClock(now);
    int asked = 0;
    FocusTimeline* self = nullptr;
    options.answersInOrder = [&](int32_t pid) { return pid == 7 && c.inOrder; };
    options.confirm = [&](int32_t) {
      if (c.arriving && !asked) {
        FocusTimeline::Focus f = textField(false);
        f.target.role = c.arriving;
        self->noteFocus(f, now);
      }
      ++asked;
      return c.still;
    };
    FocusTimeline timeline(options);
    self = &timeline;
    timeline.noteFocus(textField(false), -100);
    std::vector<InputStamp> keys;
    for (uint64_t serial = 1; serial <= 4; ++serial) {
      keys.push_back(InputStamp{static_cast<uint32_t>(100 * serial), serial});
      timeline.noteInput(keys.back(), serial == 2, 100 * static_cast<int64_t>(serial), true);
    }
    std::string out;
    for (const auto& k : keys) {
      const auto d = timeline.decide(k, 7);
      out += d.secure ? 'S' : d.focus->target.role->at(2);
    }
    EXPECT_EQ(out, c.decided) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}
