#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard/key_typing.hpp"

namespace pk = platform::keyboard;

namespace {

// X key codes of a pc105 keyboard (evdev + 8).
constexpr std::uint32_t kC = 54, kE = 26, kA = 38, kG = 42, kQ = 24, kO = 32, kQuote = 48, kTwo = 11, kEight = 17;
constexpr std::uint32_t kShift = 50, kCaps = 66, kRightAlt = 108, kCtrl = 37, kSpace = 65, kBackSpace = 22;
// On the German layout: dead circumflex left of 1 (TLDE), dead acute left of Backspace (AE12).
constexpr std::uint32_t kDeadCircumflex = 49, kDeadAcute = 21;

struct Stroke {
  std::uint32_t key;
  bool release = true;  // a tap; false holds the key down
};

std::u16string type(pk::KeyTyping& k, const std::vector<Stroke>& strokes) {
  std::u16string out;
  for (const auto& s : strokes) {
    out += k.keyDown(s.key).text;
    if (s.release) k.keyUp(s.key);
  }
  return out;
}

}  // namespace

// What an application receives for each key sequence on each layout.
TEST(PlatformKeyTyping, TypesWhatTheLayoutAndStateGive) {
  struct Case {
    const char* layout;
    const char* variant;
    std::vector<Stroke> strokes;
    std::u16string text;
  } cases[] = {
      {"us", "", {{kC}, {kA}}, u"ca"},
      {"us", "", {{kShift, false}, {kC}, {kShift}}, u"C"},
      // Caps Lock stays on between presses, and off after a second press.
      {"us", "", {{kCaps}, {kC}, {kA}, {kCaps}, {kC}}, u"CAc"},
      {"us", "", {{kCaps}, {kTwo}}, u"2"},
      {"ru", "", {{kG}, {kE}}, u"пу"},
      {"ru", "", {{kCaps}, {kG}}, u"П"},
      // Level 3 through AltGr.
      {"de", "", {{kRightAlt, false}, {kE}, {kRightAlt}}, u"€"},
      {"de", "", {{kRightAlt, false}, {kQ}, {kE}, {kEight}, {kRightAlt}}, u"@€["},
      // A dead key completes with the next key; a dead key then space types the accent.
      {"us", "intl", {{kQuote}, {kE}}, u"é"},
      {"de", "", {{kDeadAcute}}, u""},
      {"de", "", {{kDeadAcute}, {kE}, {kDeadCircumflex}, {kO}}, u"éô"},
      // Beyond Latin-1, as toolkits compose in the C locale too.
      {"de", "", {{kDeadAcute}, {kC}}, u"ć"},
      {"de", "", {{kDeadCircumflex}, {kShift, false}, {kA}, {kShift}}, u"Â"},
      {"de", "", {{kDeadCircumflex}, {kSpace}}, u"^"},
      {"de", "", {{kDeadAcute}, {kDeadAcute}}, u"´"},
      // A sequence that matches nothing types the accent and then the key, as toolkits do;
      // Backspace takes the dead key back.
      {"de", "", {{kDeadAcute}, {kQ}}, u"´q"},
      {"de", "", {{kDeadAcute}, {kBackSpace}, {kA}}, u"a"},
      // Control turns a letter into its control character, as X lookups do.
      {"us", "", {{kCtrl, false}, {kC}, {kCtrl}}, u"\x03"},
  };
  for (const auto& c : cases) {
    auto k = pk::KeyTyping::fromNames(c.layout, c.variant, "", "C");
    ASSERT_NE(k, nullptr) << c.layout;
    EXPECT_EQ(type(*k, c.strokes), c.text) << c.layout << "(" << c.variant << ")";
  }
}

// A state handed over from outside (a live keyboard's) is what the next key types with.
TEST(PlatformKeyTyping, FollowsHandedOverStateAndKeymap) {
  auto k = pk::KeyTyping::fromNames("us,ru", "", "", "C");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->keyDown(kG).text, u"g");
  k->keyUp(kG);
  pk::KeyboardStateMask locked;
  locked.lockedGroup = 1;
  locked.lockedMods = 0x02;  // Lock
  k->setState(locked);
  EXPECT_EQ(k->keyDown(kG).text, u"П");
  k->keyUp(kG);
  EXPECT_EQ(k->state().lockedGroup, 1);
  k->setState({});
  EXPECT_EQ(k->keyDown(kE).text, u"e");
  k->keyUp(kE);
}

// What the capture needs besides the text: keys that only feed a sequence, and keys the
// layout makes a level shift rather than a modifier of their own.
TEST(PlatformKeyTyping, TellsDeadKeysAndLevelShifts) {
  auto de = pk::KeyTyping::fromNames("de", "", "", "C");
  ASSERT_NE(de, nullptr);
  auto dead = de->keyDown(kDeadAcute);
  EXPECT_TRUE(dead.composing);
  EXPECT_FALSE(dead.levelShift);
  de->keyUp(kDeadAcute);
  auto ended = de->keyDown(kE);
  EXPECT_FALSE(ended.composing);
  EXPECT_EQ(ended.text, u"é");
  de->keyUp(kE);
  EXPECT_TRUE(de->keyDown(kRightAlt).levelShift);
  de->keyUp(kRightAlt);

  auto us = pk::KeyTyping::fromNames("us", "", "", "C");
  ASSERT_NE(us, nullptr);
  EXPECT_FALSE(us->keyDown(kRightAlt).levelShift);  // Alt_R: a modifier of its own
}

// A locale without a compose table of its own still completes dead keys.
TEST(PlatformKeyTyping, LocaleWithoutComposeTableStillComposes) {
  auto k = pk::KeyTyping::fromNames("de", "", "", "xx_XX.UTF-8");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(type(*k, {{kDeadAcute}, {kE}}), u"é");
}
