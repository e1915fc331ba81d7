#pragma once
// The key model shared by the tap, the bindings, the recordings and script: keys with
// their virtual key codes, modifier bits, hotkeys, and the hotkey text both ways.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace hotvane {

// Values 0 to 85 are named keys; `Unknown` carries a code of its own.
enum class Key : std::uint16_t {
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  CapsLock, Fn, Escape, Tab, Space, Return, Delete,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  BackQuote, Minus, Equal, LeftBracket, RightBracket, Semicolon, Quote, Backslash, Comma, Period, Slash,
  Unknown,
};

// A hotkey's key field: a key, or none for a hotkey of modifiers only.
inline constexpr std::uint16_t kNoKey = 0xFFFF;

namespace mods {
inline constexpr std::uint32_t Shift = 0x01;
inline constexpr std::uint32_t Ctrl = 0x02;
inline constexpr std::uint32_t Alt = 0x04;
inline constexpr std::uint32_t Super = 0x08;
inline constexpr std::uint32_t Fn = 0x10;
inline constexpr std::uint32_t Named = 0x1F;
}  // namespace mods

struct Hotkey {
  std::uint16_t key = kNoKey;  // a `Key` value or kNoKey
  std::uint16_t code = 0;      // the code of an `Unknown` key, else 0
  std::uint32_t modifiers = 0;

  bool hasKey() const { return key != kNoKey; }
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

struct KeyAndCode {
  Key key;
  std::uint16_t code;
};

// The text name of a named key ("ShiftLeft", "A", "0", ...); empty for `Unknown`.
std::string_view keyName(Key key);
// The virtual key code of a named key.
std::uint16_t keyCode(Key key);
KeyAndCode keycode_to_key(std::uint16_t code);

// Side modifier keys (ShiftLeft to SuperRight) and Fn, with the modifier bit each holds.
bool isSideModifier(Key key);
std::uint32_t modifierBitOf(Key key);

// A hotkey or one of "empty hotkey", "trigger key must be the last token", "unrecognized key".
std::variant<Hotkey, std::string> parse_hotkey(std::string_view text);
std::string format_hotkey(const Hotkey& hotkey);

}  // namespace hotvane
