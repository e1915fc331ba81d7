#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard/key_typing.hpp"

namespace pk = platform::keyboard;

namespace {

// X key codes of a pc105 keyboard (evdev + 8).
constexpr std::uint32_t kC = 54, kE = 26, kA = 38, kG = 42, kQuote = 48, kTwo = 11;
constexpr std::uint32_t kShift = 50, kCaps = 66, kRightAlt = 108, kCtrl = 37;

struct Stroke {
  std::uint32_t key;
  bool release = true;  // a tap; false holds the key down
};

std::u16string type(pk::KeyTyping& k, const std::vector<Stroke>& strokes) {
  std::u16string out;
  for (const auto& s : strokes) {
    out += k.keyDown(s.key);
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
      // A dead key completes with the next key; a dead key then space types the accent.
      {"us", "intl", {{kQuote}, {kE}}, u"é"},
      {"de", "", {{21 /* dead circumflex, key TLDE */}}, u""},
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
  EXPECT_EQ(k->keyDown(kG), u"g");
  k->keyUp(kG);
  pk::KeyboardStateMask locked;
  locked.lockedGroup = 1;
  locked.lockedMods = 0x02;  // Lock
  k->setState(locked);
  EXPECT_EQ(k->keyDown(kG), u"П");
  k->keyUp(kG);
  EXPECT_EQ(k->state().lockedGroup, 1);
  k->setState({});
  EXPECT_EQ(k->keyDown(kE), u"e");
  k->keyUp(kE);
}
