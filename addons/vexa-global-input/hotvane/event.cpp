#include "hotvane/event.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

namespace hotvane {
namespace {

struct KeyInfo {
  std::string_view name;
  std::uint16_t code;
};

// Indexed by `Key` value; codes are the virtual key codes of the ANSI layout.
constexpr std::array<KeyInfo, 86> kKeys = {{
    {"ShiftLeft", 0x38}, {"ShiftRight", 0x3C}, {"ControlLeft", 0x3B}, {"ControlRight", 0x3E},
    {"AltLeft", 0x3A}, {"AltRight", 0x3D}, {"SuperLeft", 0x37}, {"SuperRight", 0x36},
    {"CapsLock", 0x39}, {"Fn", 0x3F}, {"Escape", 0x35}, {"Tab", 0x30}, {"Space", 0x31},
    {"Return", 0x24}, {"Delete", 0x33}, {"ArrowUp", 0x7E}, {"ArrowDown", 0x7D},
    {"ArrowLeft", 0x7B}, {"ArrowRight", 0x7C},
    {"F1", 0x7A}, {"F2", 0x78}, {"F3", 0x63}, {"F4", 0x76}, {"F5", 0x60}, {"F6", 0x61},
    {"F7", 0x62}, {"F8", 0x64}, {"F9", 0x65}, {"F10", 0x6D}, {"F11", 0x67}, {"F12", 0x6F},
    {"F13", 0x69}, {"F14", 0x6B}, {"F15", 0x71}, {"F16", 0x6A}, {"F17", 0x40}, {"F18", 0x4F},
    {"F19", 0x50}, {"F20", 0x5A},
    {"A", 0x00}, {"B", 0x0B}, {"C", 0x08}, {"D", 0x02}, {"E", 0x0E}, {"F", 0x03}, {"G", 0x05},
    {"H", 0x04}, {"I", 0x22}, {"J", 0x26}, {"K", 0x28}, {"L", 0x25}, {"M", 0x2E},
    {"N", 0x2D}, {"O", 0x1F}, {"P", 0x23}, {"Q", 0x0C}, {"R", 0x0F}, {"S", 0x01}, {"T", 0x11},
    {"U", 0x20}, {"V", 0x09}, {"W", 0x0D}, {"X", 0x07}, {"Y", 0x10}, {"Z", 0x06},
    {"0", 0x1D}, {"1", 0x12}, {"2", 0x13}, {"3", 0x14}, {"4", 0x15}, {"5", 0x17}, {"6", 0x16},
    {"7", 0x1A}, {"8", 0x1C}, {"9", 0x19},
    {"BackQuote", 0x32}, {"Minus", 0x1B}, {"Equal", 0x18}, {"LeftBracket", 0x21},
    {"RightBracket", 0x1E}, {"Semicolon", 0x29}, {"Quote", 0x27}, {"Backslash", 0x2A},
    {"Comma", 0x2B}, {"Period", 0x2F}, {"Slash", 0x2C},
}};

// Code -> key value + 1 (0 = no named key), for codes 0 to 127.
constexpr std::array<std::uint8_t, 128> kByCode = [] {
  std::array<std::uint8_t, 128> table{};
  for (std::size_t i = 0; i < kKeys.size(); ++i) table[kKeys[i].code] = static_cast<std::uint8_t>(i + 1);
  return table;
}();

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool isHexDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f'))) return false;
  return true;
}

bool isDecDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits of any length (leading zeros allowed) whose value fits in `max`.
std::optional<std::uint64_t> number(std::string_view digits, int base, std::uint64_t max) {
  if (!(base == 16 ? isHexDigits(digits) : isDecDigits(digits))) return std::nullopt;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > max) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> modifierToken(std::string_view token) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> kWords = {{
      {"fn", mods::Fn}, {"ctrl", mods::Ctrl}, {"alt", mods::Alt}, {"shift", mods::Shift}, {"super", mods::Super}}};
  for (const auto& [word, bit] : kWords)
    if (equalsIgnoringCase(token, word)) return bit;
  if (startsWithIgnoringCase(token, "0x"))
    if (auto v = number(token.substr(2), 16, 0xFFFFFFFFu)) return static_cast<std::uint32_t>(*v);
  return std::nullopt;
}

std::optional<KeyAndCode> triggerKey(std::string_view token) {
  auto letter = [](char c) -> std::optional<Key> {
    c = lower(c);
    if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    return std::nullopt;
  };
  auto digit = [](char c) -> std::optional<Key> {
    if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (c - '0'));
    return std::nullopt;
  };
  if (token.size() == 1) {
    if (auto k = letter(token[0])) return KeyAndCode{*k, 0};
    if (auto k = digit(token[0])) return KeyAndCode{*k, 0};
  }
  if (token.size() == 4 && startsWithIgnoringCase(token, "key"))
    if (auto k = letter(token[3])) return KeyAndCode{*k, 0};
  if (token.size() == 4 && startsWithIgnoringCase(token, "num"))
    if (auto k = digit(token[3])) return KeyAndCode{*k, 0};
  if (startsWithIgnoringCase(token, "unknown(") && token.size() > 8 && token.back() == ')') {
    const auto n = token.substr(8, token.size() - 9);
    const auto code = startsWithIgnoringCase(n, "0x") ? number(n.substr(2), 16, 0xFFFF) : number(n, 10, 65535);
    if (code) return KeyAndCode{Key::Unknown, static_cast<std::uint16_t>(*code)};
    return std::nullopt;
  }
  // The named-key table: modifiers, CapsLock, Fn, Escape to the arrows, F1 to F20, then
  // BackQuote to Slash. Letters and digits are read above only.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto key = static_cast<Key>(i);
    if (key >= Key::A && key <= Key::Num9) continue;
    if (equalsIgnoringCase(token, kKeys[i].name)) return KeyAndCode{key, 0};
  }
  return std::nullopt;
}

void appendHex(std::string& out, std::uint32_t value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  for (char* p = buf; p != end; ++p) out += (*p >= 'a' && *p <= 'f') ? static_cast<char>(*p - 'a' + 'A') : *p;
}

}  // namespace

std::string_view keyName(Key key) {
  const auto i = static_cast<std::size_t>(key);
  return i < kKeys.size() ? kKeys[i].name : std::string_view();
}

std::uint16_t keyCode(Key key) {
  const auto i = static_cast<std::size_t>(key);
  return i < kKeys.size() ? kKeys[i].code : 0;
}

KeyAndCode keycode_to_key(std::uint16_t code) {
  if (code < kByCode.size() && kByCode[code] != 0) return {static_cast<Key>(kByCode[code] - 1), code};
  return {Key::Unknown, code};
}

bool isSideModifier(Key key) { return key <= Key::SuperRight; }

std::uint32_t modifierBitOf(Key key) {
  switch (key) {
    case Key::ShiftLeft:
    case Key::ShiftRight: return mods::Shift;
    case Key::ControlLeft:
    case Key::ControlRight: return mods::Ctrl;
    case Key::AltLeft:
    case Key::AltRight: return mods::Alt;
    case Key::SuperLeft:
    case Key::SuperRight: return mods::Super;
    case Key::Fn: return mods::Fn;
    default: return 0;
  }
}

std::variant<Hotkey, std::string> parse_hotkey(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t start = 0;;) {
    const auto plus = text.find('+', start);
    tokens.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::uint32_t modifiers = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (auto bits = modifierToken(tokens[i])) {
      modifiers |= *bits;
      continue;
    }
    if (i + 1 != tokens.size()) return std::string("trigger key must be the last token");
    const auto trigger = triggerKey(tokens[i]);
    if (!trigger) return std::string("unrecognized key");
    if (trigger->key == Key::Fn) return Hotkey{kNoKey, 0, modifiers | mods::Fn};
    if (isSideModifier(trigger->key)) modifiers &= ~modifierBitOf(trigger->key);
    return Hotkey{static_cast<std::uint16_t>(trigger->key), trigger->key == Key::Unknown ? trigger->code : std::uint16_t{0},
                  modifiers};
  }
  if (modifiers == 0) return std::string("empty hotkey");
  return Hotkey{kNoKey, 0, modifiers};
}

std::string format_hotkey(const Hotkey& hotkey) {
  std::vector<std::string> pieces;
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 5> kOrder = {{
      {mods::Fn, "Fn"}, {mods::Ctrl, "Ctrl"}, {mods::Alt, "Alt"}, {mods::Shift, "Shift"}, {mods::Super, "Super"}}};
  std::string named;
  for (const auto& [bit, name] : kOrder) {
    if (!(hotkey.modifiers & bit)) continue;
    if (!named.empty()) named += '+';
    named += name;
  }
  if (!named.empty()) pieces.push_back(std::move(named));
  if (const auto high = hotkey.modifiers & ~mods::Named) {
    std::string raw = "0x";
    appendHex(raw, high);
    pieces.push_back(std::move(raw));
  }
  if (hotkey.hasKey()) {
    const auto key = static_cast<Key>(hotkey.key);
    if (key == Key::Unknown || static_cast<std::size_t>(key) >= kKeys.size()) {
      std::string unknown = "Unknown(0x";
      appendHex(unknown, hotkey.code);
      pieces.push_back(unknown + ")");
    } else {
      pieces.emplace_back(keyName(key));
    }
  }
  std::string out;
  for (const auto& p : pieces) {
    if (!out.empty()) out += '+';
    out += p;
  }
  return out;
}

}  // namespace hotvane
