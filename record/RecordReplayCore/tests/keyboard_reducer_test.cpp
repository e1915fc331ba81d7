#include "RecordReplayCore/keyboard_reducer.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "RecordReplayCore/key_mapping.hpp"

namespace rr {
namespace {

using Out = KeyboardReducer::Output;
using Strings = std::vector<std::string>;

TargetIdentity field(std::optional<int32_t> pid = 7, std::optional<std::string> role = "AXTextField",
                     std::optional<std::string> url = std::nullopt) {
  TargetIdentity t;
  t.pid = pid;
  t.windowID = 11;
  t.role = std::move(role);
  t.identifier = "name";
  t.webAreaURL = std::move(url);
  return t;
}

const EventApp kNotes{"com.example.notes", "Notes"};
const EventWindow kWindow{"Doc", std::nullopt};

struct Typist {
  KeyboardReducer reducer;
  Out type(std::string_view text, std::int64_t at, std::optional<TargetIdentity> target = field(),
           std::optional<EventApp> app = kNotes, bool secure = false) {
    return reducer.keyDown(text, std::string(text), {}, at, target, app, kWindow, secure);
  }
  Out key(std::string_view name, std::int64_t at, Strings modifiers = {}) {
    return reducer.keyDown(name, std::nullopt, modifiers, at, field(), kNotes, kWindow, false);
  }
};

void expectTextInput(const RecordedEvent& e, std::optional<std::string> value, std::int64_t at,
                     std::optional<bool> secure = std::nullopt) {
  EXPECT_EQ(e.kind, EventKind::keyboardTextInput);
  EXPECT_EQ(e.source, EventSource::eventTap);
  EXPECT_EQ(e.value, value);
  EXPECT_EQ(e.timestampMs, at);
  EXPECT_EQ(e.secureInput, secure);
  EXPECT_EQ(e.key, std::nullopt);
  EXPECT_FALSE(e.noise);
}

TEST(KeyboardReducer, CoalescesWithinTheWindowAndSplitsAfterIt) {
  Typist t;
  EXPECT_EQ(t.type("a", 1000).kind(), Out::Case::none);
  EXPECT_EQ(t.type("b", 2200).kind(), Out::Case::none);
  EXPECT_EQ(t.type("c", 3400).kind(), Out::Case::none);
  EXPECT_EQ(t.reducer.pendingStartTimestampMs(), 1000);
  Out split = t.type("d", 4601);
  ASSERT_EQ(split.kind(), Out::Case::emit);
  ASSERT_EQ(split.events().size(), 1u);
  expectTextInput(split.events()[0], "abc", 1000);
  EXPECT_EQ(split.events()[0].target, field());
  EXPECT_EQ(split.events()[0].app, kNotes);
  EXPECT_EQ(split.events()[0].window, kWindow);
  EXPECT_EQ(t.reducer.pendingText, "d");
  EXPECT_EQ(t.reducer.pendingStartMs, 4601);
  // A press stamped earlier than the last one still continues the burst.
  EXPECT_EQ(t.type("e", 10).kind(), Out::Case::none);
  auto flushed = t.reducer.flush();
  ASSERT_TRUE(flushed);
  expectTextInput(*flushed, "de", 4601);
  EXPECT_FALSE(t.reducer.flush());
  EXPECT_EQ(t.reducer.pendingStartTimestampMs(), std::nullopt);
}

TEST(KeyboardReducer, SubmitShortcutAndOtherKeys) {
  Typist t;
  t.type("a", 1);
  t.type("b", 2);
  Out submit = t.key("return", 3);
  ASSERT_EQ(submit.kind(), Out::Case::flushThenEmit);
  ASSERT_EQ(submit.events().size(), 2u);
  expectTextInput(submit.events()[0], "ab", 1);
  EXPECT_EQ(submit.events()[1].kind, EventKind::keyboardSubmit);
  EXPECT_EQ(submit.events()[1].key, "return");
  EXPECT_EQ(submit.events()[1].timestampMs, 3);
  EXPECT_EQ(submit.events()[1].value, std::nullopt);
  EXPECT_NE(submit.events()[0].id, submit.events()[1].id);

  Out enter = t.key("enter", 4);  // nothing pending: the submit alone
  ASSERT_EQ(enter.kind(), Out::Case::emit);
  EXPECT_EQ(enter.events()[0].kind, EventKind::keyboardSubmit);
  EXPECT_EQ(enter.events()[0].key, "return");

  t.type("x", 5);
  Out save = t.key("s", 6, {"cmd", "shift"});
  ASSERT_EQ(save.kind(), Out::Case::flushThenEmit);
  expectTextInput(save.events()[0], "x", 5);
  EXPECT_EQ(save.events()[1].kind, EventKind::keyboardShortcut);
  EXPECT_EQ(save.events()[1].key, "shift+cmd+s");
  EXPECT_EQ(save.events()[1].target, field());

  t.type("y", 7);
  Out arrow = t.key("left", 8);
  ASSERT_EQ(arrow.kind(), Out::Case::emit);
  expectTextInput(arrow.events()[0], "y", 7);
  EXPECT_EQ(t.key("left", 9).kind(), Out::Case::none);
  // An empty printable text is no text.
  EXPECT_EQ(t.reducer.keyDown("a", std::string(), {}, 10, field(), kNotes, kWindow, false).kind(),
            Out::Case::none);
  EXPECT_FALSE(t.reducer.hasPendingText());
}

TEST(KeyboardReducer, SecureInputKeepsNoText) {
  Typist t;
  for (int i = 0; i < 3; ++i) t.type("p", 100 + i, field(), kNotes, true);
  EXPECT_EQ(t.reducer.pendingText, "\u2022\u2022\u2022");
  auto secure = t.reducer.flush();
  ASSERT_TRUE(secure);
  expectTextInput(*secure, std::nullopt, 100, true);

  // Switching between secure and plain input splits the burst.
  t.type("a", 200);
  Out split = t.type("b", 201, field(), kNotes, true);
  ASSERT_EQ(split.kind(), Out::Case::emit);
  expectTextInput(split.events()[0], "a", 200);
  Out back = t.type("c", 202);
  ASSERT_EQ(back.kind(), Out::Case::emit);
  expectTextInput(back.events()[0], std::nullopt, 201, true);
}

TEST(KeyboardReducer, TargetsAndApplicationsThatSplitABurst) {
  struct Case {
    const char* name;
    std::optional<TargetIdentity> second;
    std::optional<EventApp> secondApp;
    bool splits;
  };
  const Case cases[] = {
      {"same field", field(), kNotes, false},
      {"other page", field(7, "AXTextField", "https://b.example/"), kNotes, true},
      {"other bundle", field(), EventApp{"com.example.mail", std::nullopt}, true},
      {"bundle unknown", field(), EventApp{std::nullopt, "Notes"}, false},
      {"no application", field(), std::nullopt, false},
      {"pid unknown", field(std::nullopt), kNotes, false},
      {"role unknown", field(7, std::nullopt), kNotes, false},
      {"other pid", field(8), kNotes, true},
      {"other role", field(7, "AXTextArea"), kNotes, true},
      {"no target", std::nullopt, kNotes, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Typist t;
    t.type("a", 0);
    EXPECT_EQ(t.type("b", 1, c.second, c.secondApp).kind(),
              c.splits ? Out::Case::emit : Out::Case::none);
  }
}

TEST(KeyboardReducer, SameInputTargetRules) {
  auto withId = [](std::optional<std::string> id) {
    TargetIdentity t = field();
    t.identifier = std::move(id);
    return t;
  };
  EXPECT_TRUE(KeyboardReducer::sameInputTarget(std::nullopt, std::nullopt));
  EXPECT_TRUE(KeyboardReducer::sameInputTarget(field(), std::nullopt));
  EXPECT_FALSE(KeyboardReducer::sameInputTarget(field(7, "r", "https://a/"), std::nullopt));
  EXPECT_TRUE(KeyboardReducer::sameInputTarget(withId(""), withId("other")));
  EXPECT_FALSE(KeyboardReducer::sameInputTarget(withId("one"), withId("other")));
  EXPECT_TRUE(KeyboardReducer::sameInputTarget(withId("caf\u00e9"), withId("cafe\u0301")));
  TargetIdentity otherWindow = field();
  otherWindow.windowID = 12;
  EXPECT_FALSE(KeyboardReducer::sameInputTarget(field(), otherWindow));
}

TEST(KeyboardReducer, PendingStateCanBeReadAndReset) {
  Typist t;
  t.type("a", 50);
  t.type("b", 60);
  EXPECT_TRUE(t.reducer.hasPendingText());
  EXPECT_EQ(t.reducer.pendingStartMs, 50);
  EXPECT_EQ(t.reducer.pendingLastMs, 60);
  t.reducer.resetPending();
  EXPECT_FALSE(t.reducer.hasPendingText());
  EXPECT_EQ(t.reducer.pendingStartMs, 0);
  EXPECT_EQ(t.reducer.pendingLastMs, 0);
  EXPECT_FALSE(t.reducer.pendingTarget || t.reducer.pendingApp || t.reducer.pendingWindow);
  EXPECT_FALSE(t.reducer.flush());

  KeyboardReducer tight(KeyboardReducer::Options{10});
  tight.keyDown("a", "a", {}, 0, std::nullopt, std::nullopt, std::nullopt, false);
  EXPECT_EQ(tight.keyDown("b", "b", {}, 11, std::nullopt, std::nullopt, std::nullopt, false).kind(),
            Out::Case::emit);
  EXPECT_EQ(KeyboardReducer::Options{}.textInputCoalesceMs, 1200);

  // Pauses at the ends of the clock range neither overflow nor join far-apart keys.
  KeyboardReducer extreme;
  extreme.keyDown("a", "a", {}, INT64_MIN, std::nullopt, std::nullopt, std::nullopt, false);
  EXPECT_EQ(extreme.keyDown("b", "b", {}, INT64_MAX, std::nullopt, std::nullopt, std::nullopt, false).kind(),
            Out::Case::emit);
  EXPECT_EQ(extreme.keyDown("c", "c", {}, INT64_MIN, std::nullopt, std::nullopt, std::nullopt, false).kind(),
            Out::Case::none);
}

TEST(KeyboardReducer, KeyEquivalents) {
  EXPECT_EQ(KeyboardReducer::keyEquivalent("s", {}), std::nullopt);
  EXPECT_EQ(KeyboardReducer::keyEquivalent("s", {"cmd", "shift"}), "shift+cmd+s");
  EXPECT_EQ(KeyboardReducer::keyEquivalent("s", {"fn", "cmd"}), "cmd+fn+s");
  EXPECT_EQ(KeyboardReducer::keyEquivalent("tab", {"shift", "control"}), "control+shift+tab");
  EXPECT_EQ(KeyboardReducer::keyEquivalent("k", {"hyper", "fn", "cmd", "option"}),
            "option+cmd+hyper+fn+k");
}

TEST(CGKeyMapping, Names) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {36, "return"}, {76, "enter"}, {117, "forwarddelete"}, {126, "up"}, {122, "f1"},
      {0, "a"},       {29, "0"},     {42, "\\"},            {50, "`"},  {43, "keycode:43"},
      {48, "tab"},    {49, "space"}, {200, "keycode:200"},  {10, "keycode:10"},
      {-1, "keycode:-1"},
  };
  for (auto [code, name] : cases) EXPECT_EQ(CGKeyMapping::name(code), name) << code;
  for (std::int64_t code = -5; code < 300; ++code) {
    const std::string n = CGKeyMapping::name(code);
    EXPECT_EQ(n.find_first_of("|,+ \t"), std::string::npos) << code;
  }
}

TEST(CGKeyMapping, Strokes) {
  using S = CGKeyMapping::KeyStroke;
  const std::string tab = "\t";
  struct Case {
    std::int64_t code;
    std::optional<std::string> unicode;
    bool shift, control, option, command;
    S expected;
  };
  const Case cases[] = {
      {0, std::nullopt, true, false, false, false, {"a", "A", {}}},
      {0, std::nullopt, false, false, true, false, {"a", std::nullopt, {"option"}}},
      {0, "a", false, false, false, false, {"a", "a", {}}},
      {48, std::nullopt, true, false, false, false, {"tab", tab, {}}},
      {48, tab, true, false, false, true, {"tab", std::nullopt, {"shift", "cmd"}}},
      {49, " ", false, false, false, false, {"space", " ", {}}},
      // A dead key ended by the space bar types its accent.
      {49, "^", true, false, false, false, {"space", "^", {}}},
      {49, "\r", false, false, false, false, {"space", " ", {}}},
      {1, "S", true, true, true, true, {"s", std::nullopt, {"control", "option", "shift", "cmd"}}},
      {36, "\r", false, false, false, false, {"return", std::nullopt, {}}},
      {123, "\xEF\x9C\x82", true, false, false, false, {"left", std::nullopt, {"shift"}}},
      {18, "!", true, false, false, false, {"1", "!", {}}},
      {18, std::nullopt, true, false, false, false, {"1", "1", {}}},
      {0, "\xC3\xA5", false, false, false, false, {"a", "\xC3\xA5", {}}},
      {0, "\x7F", true, false, false, false, {"a", std::nullopt, {"shift"}}},
      {0, "\xEF\xA3\xBF", false, false, false, false, {"a", std::nullopt, {}}},
      {200, std::nullopt, false, false, false, false, {"keycode:200", std::nullopt, {}}},
      {200, "\xE4\xB8\xAD", true, false, false, false, {"keycode:200", "\xE4\xB8\xAD", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CGKeyMapping::stroke(c.code, c.unicode, c.shift, c.control, c.option, c.command),
              c.expected);
  }
}

TEST(CGKeyMapping, UnixMilliseconds) {
  const std::int64_t now = 1765962000123;
  const std::uint64_t up = 5'000'000'000'000;
  EXPECT_EQ(CGKeyMapping::unixMilliseconds(up - 2'500'000, now, up), now - 2);
  EXPECT_EQ(CGKeyMapping::unixMilliseconds(up - 999'999, now, up), now);
  EXPECT_EQ(CGKeyMapping::unixMilliseconds(up + 1'999'999, now, up), now + 1);
  EXPECT_EQ(CGKeyMapping::unixMilliseconds(0, now, up), now - 5'000'000);
  // Out of range the result saturates instead of wrapping around.
  EXPECT_EQ(CGKeyMapping::unixMilliseconds(up + 2'000'000, INT64_MAX - 1, up), INT64_MAX);
  EXPECT_EQ(CGKeyMapping::unixMilliseconds(0, INT64_MIN + 1, up), INT64_MIN);
}

}  // namespace
}  // namespace rr
