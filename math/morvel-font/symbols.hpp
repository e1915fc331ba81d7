#pragma once
// The vocabulary parser and layout share about characters: math font numbers,
// the symbol table (group, family and drawn code point per TeX command or typed
// character) and the Mathematical Alphanumeric Symbols mapping.
//
// `Mode` is the parser's (morvel-lexer/mode.hpp); this library only reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "morvel-lexer/mode.hpp"

namespace morvel {

// 0..18 are the KaTeX faces, 19..21 the fallback faces, 255 no font.
using FontId = std::uint8_t;
inline constexpr FontId kNoFont = 255;
inline constexpr FontId kKatexFaceCount = 19;
inline constexpr FontId kFontIdCount = 22;

enum class AtomGroup : std::uint8_t {
  bin = 0,
  close = 1,
  inner = 2,
  open = 3,
  punct = 4,
  rel = 5,
  accent_token = 6,
  mathord = 7,
  op_token = 8,
  spacing = 9,
  textord = 10,
  unknown = 255,  // what parse_atom_group gives for any other text
};

// A record that draws nothing.
inline constexpr std::uint32_t kNoCodePoint = 0xFFFFFFFF;

// One row of the symbol table, as stored.
struct SymbolRecord {
  std::string_view name;   // TeX command with backslash, or the literal text
  std::string_view group;  // one of the group strings
  Mode mode;
  bool ams;                // false: main family, true: AMS family
  std::uint32_t code_point;
};

// What a lookup answers; `name` is the stored record's name, which may differ
// from the text looked up when the character index answered.
struct SymbolInfo {
  std::string_view name;
  std::uint32_t code_point;
  Mode mode;
  bool ams;
  AtomGroup group;
};

// Exact, case-sensitive face name to id; 255 for anything else.
FontId font_id_from_name(std::string_view name);
// Face name of ids 0..21; empty for other ids.
std::string_view font_name(FontId id);

AtomGroup parse_atom_group(std::string_view group);
// The group string of a group ("accent-token" ...); empty for unknown.
std::string_view atom_group_name(AtomGroup group);

std::optional<SymbolInfo> lookup_symbol(Mode mode, std::string_view name);

// The code point to draw for a symbol or delimiter name.
std::uint32_t symbol_code_point(std::string_view name, Mode mode);

// (face, plain character) for a Mathematical Alphanumeric Symbol, else (255, 0).
std::pair<FontId, std::uint32_t> math_alphanumeric_font(std::uint32_t code_point);

// The whole table in its fixed order.
std::span<const SymbolRecord> symbol_table();

}  // namespace morvel
