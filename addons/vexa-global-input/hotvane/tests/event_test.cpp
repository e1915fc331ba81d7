#include <gtest/gtest.h>

#include "hotvane/event.hpp"

using namespace hotvane;

namespace {

std::string roundTrip(std::string_view text) {
  auto parsed = parse_hotkey(text);
  if (auto* error = std::get_if<std::string>(&parsed)) return "error: " + *error;
  return format_hotkey(std::get<Hotkey>(parsed));
}

}  // namespace

TEST(HotvaneHotkeyText, ParsesAndWritesBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ctrl+shift+a", "Ctrl+Shift+A"},
      {"Shift+Ctrl+A", "Ctrl+Shift+A"},
      {"Alt+Space", "Alt+Space"},
      {"KeyQ", "Q"},
      {"Num0", "0"},
      {"Digit1", "error: unrecognized key"},
      {"Ctrl+Alt", "Ctrl+Alt"},
      {"Fn", "Fn"},
      {"Ctrl+Fn", "Fn+Ctrl"},
      {"Shift+ShiftLeft", "ShiftLeft"},
      {"AltRight", "AltRight"},
      {"", "error: unrecognized key"},
      {"Ctrl+", "error: unrecognized key"},
      {"+A", "error: trigger key must be the last token"},
      {"A+Ctrl", "error: trigger key must be the last token"},
      {"Ctrl + A", "error: trigger key must be the last token"},
      {"0x0", "error: empty hotkey"},
      {"0x10", "Fn"},
      {"0x20+A", "0x20+A"},
      {"Shift+0x21+A", "Shift+0x20+A"},
      {"0X0001f+b", "Fn+Ctrl+Alt+Shift+Super+B"},
      {"0x100000000+A", "error: trigger key must be the last token"},
      {"0x", "error: unrecognized key"},
      {"Unknown(0x4c)", "Unknown(0x4C)"},
      {"unknown(76)", "Unknown(0x4C)"},
      {"Unknown(0x)", "error: unrecognized key"},
      {"Unknown()", "error: unrecognized key"},
      {"Unknown(65536)", "error: unrecognized key"},
      {"Unknown(0065535)", "Unknown(0xFFFF)"},
      {"capslock", "CapsLock"},
      {"Shift+CapsLock", "Shift+CapsLock"},
      {"cmd+A", "error: trigger key must be the last token"},
      {"F20", "F20"},
      {"slash", "Slash"},
      {"a", "A"},
      {"7", "7"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(roundTrip(text), expected) << text;
}

TEST(HotvaneHotkeyText, ParsedFields) {
  auto h = std::get<Hotkey>(parse_hotkey("Unknown(76)"));
  EXPECT_EQ(h.key, static_cast<std::uint16_t>(Key::Unknown));
  EXPECT_EQ(h.code, 0x4C);
  auto fn = std::get<Hotkey>(parse_hotkey("Fn"));
  EXPECT_FALSE(fn.hasKey());
  EXPECT_EQ(fn.modifiers, mods::Fn);
  auto a = std::get<Hotkey>(parse_hotkey("ctrl+shift+a"));
  EXPECT_EQ(a, (Hotkey{static_cast<std::uint16_t>(Key::A), 0, mods::Ctrl | mods::Shift}));
  EXPECT_EQ(format_hotkey(Hotkey{}), "");
}

TEST(HotvaneKeyCodes, MapBothWaysOverTheWholeRange) {
  int named = 0;
  for (int code = 0; code <= 0xFFFF; ++code) {
    const auto k = keycode_to_key(static_cast<std::uint16_t>(code));
    EXPECT_EQ(k.code, code);
    if (k.key != Key::Unknown) {
      ++named;
      EXPECT_EQ(keyCode(k.key), code);
    }
  }
  EXPECT_EQ(named, 86);
  EXPECT_EQ(keycode_to_key(0x3F).key, Key::Fn);
  EXPECT_EQ(keycode_to_key(0x4C).key, Key::Unknown);
  EXPECT_EQ(keycode_to_key(200).key, Key::Unknown);
  EXPECT_EQ(keycode_to_key(0x00).key, Key::A);
  EXPECT_EQ(keycode_to_key(0x2C).key, Key::Slash);
}
