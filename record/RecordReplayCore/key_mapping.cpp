#include "RecordReplayCore/key_mapping.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "base/number.hpp"
#include "base/utf.hpp"

namespace rr {

namespace {

const std::unordered_map<std::int64_t, std::string_view>& keyNames() {
  static const std::unordered_map<std::int64_t, std::string_view> table = {
      {36, "return"}, {48, "tab"},     {49, "space"},     {51, "delete"},   {53, "escape"},
      {76, "enter"},  {96, "f5"},      {97, "f6"},        {98, "f7"},       {99, "f3"},
      {100, "f8"},    {101, "f9"},     {103, "f11"},      {105, "f13"},     {107, "f14"},
      {109, "f10"},   {111, "f12"},    {113, "f15"},      {114, "help"},    {115, "home"},
      {116, "pageup"}, {117, "forwarddelete"}, {118, "f4"}, {119, "end"},   {120, "f2"},
      {121, "pagedown"}, {122, "f1"},  {123, "left"},     {124, "right"},   {125, "down"},
      {126, "up"},
  };
  return table;
}

// The US ANSI layout without modifiers.
const std::unordered_map<std::int64_t, char>& printableChars() {
  static const std::unordered_map<std::int64_t, char> table = {
      {0, 'a'},   {1, 's'},   {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},
      {7, 'x'},   {8, 'c'},   {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'},
      {15, 'r'},  {16, 'y'},  {17, 't'}, {31, 'o'}, {32, 'u'}, {34, 'i'}, {35, 'p'},
      {37, 'l'},  {38, 'j'},  {40, 'k'}, {45, 'n'}, {46, 'm'},
      {18, '1'},  {19, '2'},  {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {25, '9'},
      {26, '7'},  {28, '8'},  {29, '0'},
      {24, '='},  {27, '-'},  {30, ']'}, {33, '['}, {39, '\''}, {41, ';'}, {42, '\\'},
      {43, ','},  {44, '/'},  {47, '.'}, {50, '`'},
      {48, '\t'}, {49, ' '},
  };
  return table;
}

// Control characters and the platform's function-key private-use range type nothing.
bool typesText(std::string_view text) {
  if (text.empty()) return false;
  for (char32_t c : base::decodeUtf8(text)) {
    if (u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR) return false;
    if (c >= 0xF700 && c <= 0xF8FF) return false;
  }
  return true;
}

void removeShift(std::vector<std::string>& modifiers) {
  modifiers.erase(std::remove(modifiers.begin(), modifiers.end(), "shift"), modifiers.end());
}

}  // namespace

std::string CGKeyMapping::name(std::int64_t keyCode) {
  if (auto it = keyNames().find(keyCode); it != keyNames().end()) return std::string(it->second);
  if (auto it = printableChars().find(keyCode); it != printableChars().end()) {
    const char c = it->second;
    if (c != '|' && c != ',' && c != '+' && c != ' ' && c != '\t') return std::string(1, c);
  }
  return "keycode:" + base::formatInt(keyCode);
}

CGKeyMapping::KeyStroke CGKeyMapping::stroke(std::int64_t keyCode,
                                             const std::optional<std::string>& unicode,
                                             bool shift, bool control, bool option,
                                             bool command) {
  KeyStroke out;
  if (control) out.modifiers.emplace_back("control");
  if (option) out.modifiers.emplace_back("option");
  if (shift) out.modifiers.emplace_back("shift");
  if (command) out.modifiers.emplace_back("cmd");
  out.key = name(keyCode);

  if (command || control || option) return out;
  if (keyCode == 48 || keyCode == 49) {
    // Space or tab types another text only where it ends a dead key (dead circumflex, space: ^).
    const bool typed = unicode && typesText(*unicode);
    out.printable = typed ? *unicode : std::string(1, printableChars().at(keyCode));
    removeShift(out.modifiers);
    return out;
  }
  if (keyNames().count(keyCode)) return out;
  if (!unicode || unicode->empty()) {
    if (auto it = printableChars().find(keyCode); it != printableChars().end()) {
      char c = it->second;
      if (shift) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.printable = std::string(1, c);
      removeShift(out.modifiers);
    }
    return out;
  }
  if (typesText(*unicode)) {
    out.printable = *unicode;
    removeShift(out.modifiers);
  }
  return out;
}

std::int64_t CGKeyMapping::unixMilliseconds(std::uint64_t eventUptimeNanoseconds,
                                            std::int64_t nowUnixMilliseconds,
                                            std::uint64_t nowUptimeNanoseconds) {
  // Both uptimes lie below 2^63, so their difference fits; unsigned wrap-around then
  // gives it without overflow.
  const auto deltaNs = static_cast<std::int64_t>(eventUptimeNanoseconds - nowUptimeNanoseconds);
  std::int64_t out = 0;
  if (__builtin_add_overflow(nowUnixMilliseconds, deltaNs / 1'000'000, &out)) {
    return deltaNs < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  }
  return out;
}

}  // namespace rr
