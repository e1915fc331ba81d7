#include "morvel-font/symbols.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "morvel-font/symbol_table_data.hpp"
#include "morvel-font/utf8.hpp"

namespace morvel {
namespace {

constexpr std::array<std::string_view, kFontIdCount> kFontNames = {
    "AMS-Regular",      "Caligraphic-Regular", "Fraktur-Regular",  "Fraktur-Bold",
    "Main-Bold",        "Main-BoldItalic",     "Main-Italic",      "Main-Regular",
    "Math-BoldItalic",  "Math-Italic",         "SansSerif-Bold",   "SansSerif-Italic",
    "SansSerif-Regular", "Script-Regular",     "Size1-Regular",    "Size2-Regular",
    "Size3-Regular",    "Size4-Regular",       "Typewriter-Regular", "CJK-Regular",
    "CJK-Fallback",     "Emoji-Fallback",
};

constexpr std::array<std::string_view, 11> kGroupNames = {
    "bin", "close",        "inner",   "open",     "punct",   "rel",
    "accent-token", "mathord", "op-token", "spacing", "textord",
};

struct NameKey {
  Mode mode;
  std::string_view name;
  bool operator==(const NameKey&) const = default;
};
struct NameKeyHash {
  std::size_t operator()(const NameKey& k) const noexcept {
    return std::hash<std::string_view>{}(k.name) * 2 + static_cast<std::size_t>(k.mode);
  }
};

struct Indexes {
  std::unordered_map<NameKey, std::uint32_t, NameKeyHash> by_name;
  // Key: mode in bit 32, code point below.
  std::unordered_map<std::uint64_t, std::uint32_t> by_char;
};

std::uint64_t char_key(Mode mode, std::uint32_t cp) {
  return (static_cast<std::uint64_t>(mode) << 32) | cp;
}

const Indexes& indexes() {
  // Built once; a function-local static makes concurrent first callers wait.
  static const Indexes built = [] {
    Indexes ix;
    const auto table = symbol_table();
    ix.by_name.reserve(table.size());
    ix.by_char.reserve(table.size());
    for (std::uint32_t i = 0; i < table.size(); ++i) {
      const SymbolRecord& r = table[i];
      ix.by_name.try_emplace(NameKey{r.mode, r.name}, i);
      if (r.code_point != kNoCodePoint) ix.by_char.try_emplace(char_key(r.mode, r.code_point), i);
    }
    return ix;
  }();
  return built;
}

SymbolInfo info_of(const SymbolRecord& r) {
  AtomGroup g = parse_atom_group(r.group);
  if (g == AtomGroup::unknown) g = AtomGroup::mathord;
  return SymbolInfo{r.name, r.code_point, r.mode, r.ams, g};
}

std::uint32_t looked_up_code_point(Mode mode, std::string_view name) {
  auto info = lookup_symbol(mode, name);
  return info ? info->code_point : kNoCodePoint;
}

struct AlnumRange {
  std::uint32_t first;
  std::uint32_t last;
  FontId font;
  enum Kind { letters, capitals, digits } kind;
};

constexpr AlnumRange kAlnumRanges[] = {
    {0x1D400, 0x1D433, 4, AlnumRange::letters},  {0x1D434, 0x1D467, 9, AlnumRange::letters},
    {0x1D468, 0x1D49B, 8, AlnumRange::letters},  {0x1D49C, 0x1D4B5, 13, AlnumRange::letters},
    {0x1D504, 0x1D537, 2, AlnumRange::letters},  {0x1D538, 0x1D551, 0, AlnumRange::letters},
    {0x1D56C, 0x1D59F, 3, AlnumRange::letters},  {0x1D5A0, 0x1D5D3, 12, AlnumRange::letters},
    {0x1D5D4, 0x1D607, 10, AlnumRange::letters}, {0x1D608, 0x1D63B, 11, AlnumRange::letters},
    {0x1D670, 0x1D6A3, 18, AlnumRange::letters}, {0x1D7CE, 0x1D7D7, 4, AlnumRange::digits},
    {0x1D7E2, 0x1D7EB, 12, AlnumRange::digits},  {0x1D7EC, 0x1D7F5, 10, AlnumRange::digits},
    {0x1D7F6, 0x1D7FF, 18, AlnumRange::digits},
};

}  // namespace

FontId font_id_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kFontNames.size(); ++i)
    if (kFontNames[i] == name) return static_cast<FontId>(i);
  return kNoFont;
}

std::string_view font_name(FontId id) {
  return id < kFontNames.size() ? kFontNames[id] : std::string_view{};
}

AtomGroup parse_atom_group(std::string_view group) {
  for (std::size_t i = 0; i < kGroupNames.size(); ++i)
    if (kGroupNames[i] == group) return static_cast<AtomGroup>(i);
  return AtomGroup::unknown;
}

std::string_view atom_group_name(AtomGroup group) {
  const auto i = static_cast<std::size_t>(group);
  return i < kGroupNames.size() ? kGroupNames[i] : std::string_view{};
}

std::span<const SymbolRecord> symbol_table() {
  return {kSymbolTable, kSymbolTableSize};
}

std::optional<SymbolInfo> lookup_symbol(Mode mode, std::string_view name) {
  const Indexes& ix = indexes();
  const auto table = symbol_table();
  if (auto it = ix.by_name.find(NameKey{mode, name}); it != ix.by_name.end())
    return info_of(table[it->second]);
  const Utf8Char c = decode_utf8(name);
  if (!c.valid || c.length != name.size()) return std::nullopt;
  if (auto it = ix.by_char.find(char_key(mode, c.code_point)); it != ix.by_char.end())
    return info_of(table[it->second]);
  return std::nullopt;
}

std::uint32_t symbol_code_point(std::string_view name, Mode mode) {
  if (name.empty()) {
    const std::uint32_t cp = looked_up_code_point(mode, name);
    return cp < 0xFFFFFFFE ? cp : U'?';
  }
  const auto first = static_cast<unsigned char>(name[0]);
  if (first < 0x80) {
    const std::uint32_t cp = looked_up_code_point(mode, name);
    return cp < 0xFFFFFFFE ? cp : first;
  }
  const Utf8Char c = decode_utf8(name);
  const std::uint32_t decoded = c.valid ? c.code_point : 0xFFFD;
  if (decoded >= 0x1D400 && decoded <= 0x1D7FF) return decoded;
  const std::uint32_t cp = looked_up_code_point(mode, name);
  return cp < 0xFFFFFFFE ? cp : decoded;
}

std::pair<FontId, std::uint32_t> math_alphanumeric_font(std::uint32_t cp) {
  if (cp < 0x80) return {kNoFont, 0};
  if (cp == 0x1D55C) return {0, U'k'};
  for (const AlnumRange& r : kAlnumRanges) {
    if (cp < r.first || cp > r.last) continue;
    const std::uint32_t off = cp - r.first;
    if (r.kind == AlnumRange::digits) return {r.font, U'0' + off};
    return {r.font, off < 26 ? U'A' + off : U'a' + (off - 26)};
  }
  return {kNoFont, 0};
}

}  // namespace morvel
