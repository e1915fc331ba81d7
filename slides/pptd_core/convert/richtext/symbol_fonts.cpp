#include "pptd_core/convert/richtext/symbol_fonts.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/utf.hpp"

namespace pptd::convert::richtext {
namespace {

struct Glyph {
  std::uint8_t code;
  char32_t unicode;
};

// Authored by hand: only the pictures whose Unicode twin is certain, each
// named after the character it stands for. Everything else is a bullet.
constexpr Glyph kWingdings[] = {
    {0x46, U'\u261E'},  // F: white right pointing index
    {0x4A, U'\u263A'},  // J: white smiling face
    {0x6C, U'\u25CF'},  // l: black circle
    {0x6D, U'\u274D'},  // m: shadowed white circle
    {0x6E, U'\u25A0'},  // n: black square
    {0x6F, U'\u25A1'},  // o: white square
    {0x70, U'\u25FB'},  // p: white medium square
    {0x71, U'\u2751'},  // q: lower right shadowed white square
    {0x72, U'\u2752'},  // r: upper right shadowed white square
    {0x73, U'\u2B27'},  // s: black medium lozenge
    {0x74, U'\u29EB'},  // t: black lozenge
    {0x75, U'\u25C6'},  // u: black diamond
    {0x76, U'\u2756'},  // v: black diamond minus white x
    {0x77, U'\u2B25'},  // w: black medium diamond
    {0x78, U'\u2327'},  // x: x in a rectangle box
    {0x7A, U'\u2318'},  // z: place of interest sign
    {0x9E, U'\u00B7'},  // middle dot
    {0x9F, U'\u2022'},  // bullet
    {0xA0, U'\u25AA'},  // black small square
    {0xA1, U'\u25CB'},  // ¡: white circle
    {0xA7, U'\u25AA'},  // §: black small square
    {0xA8, U'\u25FB'},  // ¨: white medium square
    {0xAB, U'\u2605'},  // «: black star
    {0xD8, U'\u27A2'},  // Ø: three-d top-lighted rightwards arrowhead
    {0xE8, U'\u2794'},  // è: heavy wide-headed rightwards arrow
    {0xEF, U'\u21E6'},  // ï: leftwards white arrow
    {0xF0, U'\u21E8'},  // ð: rightwards white arrow
    {0xF1, U'\u21E7'},  // ñ: upwards white arrow
    {0xF2, U'\u21E9'},  // ò: downwards white arrow
    {0xFB, U'\u2717'},  // û: ballot x
    {0xFC, U'\u2713'},  // ü: check mark
    {0xFD, U'\u2612'},  // ý: ballot box with x
    {0xFE, U'\u2611'},  // þ: ballot box with check
};

// Its triangles are the bullets decks use.
constexpr Glyph kWingdings3[] = {
    {0x74, U'\u25C0'},  // t: black left-pointing triangle
    {0x75, U'\u25B6'},  // u: black right-pointing triangle
    {0x7C, U'\u25C2'},  // |: black left-pointing small triangle
    {0x7D, U'\u25B8'},  // }: black right-pointing small triangle
};

// The media controls are its common bullets.
constexpr Glyph kWebdings[] = {
    {0x33, U'\u25C2'},  // 3: left-pointing small triangle
    {0x34, U'\u25B8'},  // 4: right-pointing small triangle
    {0x35, U'\u25B4'},  // 5: up-pointing small triangle
    {0x36, U'\u25BE'},  // 6: down-pointing small triangle
    {0x3D, U'\u25CF'},  // =: record, a black circle
};

constexpr Glyph kWingdings2[] = {
    {0x4F, U'\u2718'},  // O: heavy ballot x
    {0x50, U'\u2714'},  // P: heavy check mark
    {0x97, U'\u25CF'},  // black circle
    {0x98, U'\u2B24'},  // black large circle
    {0x99, U'\u25CB'},  // white circle
    {0x9A, U'\u25CB'},  // white circle
    {0x9B, U'\u25CB'},  // heavy white circle
    {0x9C, U'\u25C9'},  // fisheye
    {0xA0, U'\u25AA'},  // black small square
    {0xA1, U'\u25A0'},  // black square
    {0xAE, U'\u25C6'},  // black diamond
};

// The Symbol font's letters are Greek; its other bullets are these.
constexpr Glyph kSymbol[] = {
    {0x2D, U'\u2212'},  // -: minus sign
    {0x61, U'\u03B1'}, {0x62, U'\u03B2'}, {0x63, U'\u03C7'}, {0x64, U'\u03B4'}, {0x65, U'\u03B5'},
    {0x66, U'\u03C6'}, {0x67, U'\u03B3'}, {0x68, U'\u03B7'}, {0x69, U'\u03B9'}, {0x6A, U'\u03D5'},
    {0x6B, U'\u03BA'}, {0x6C, U'\u03BB'}, {0x6D, U'\u03BC'}, {0x6E, U'\u03BD'}, {0x6F, U'\u03BF'},
    {0x70, U'\u03C0'}, {0x71, U'\u03B8'}, {0x72, U'\u03C1'}, {0x73, U'\u03C3'}, {0x74, U'\u03C4'},
    {0x75, U'\u03C5'}, {0x76, U'\u03D6'}, {0x77, U'\u03C9'}, {0x78, U'\u03BE'}, {0x79, U'\u03C8'},
    {0x7A, U'\u03B6'},  // a..z: the Greek small letters at their Symbol codes
    {0xA7, U'\u2663'},  // §: black club suit
    {0xA8, U'\u2666'},  // ¨: black diamond suit
    {0xA9, U'\u2665'},  // ©: black heart suit
    {0xAA, U'\u2660'},  // ª: black spade suit
    {0xAE, U'\u2192'},  // ®: rightwards arrow
    {0xB7, U'\u2022'},  // ·: bullet
    {0xD8, U'\u00AC'},  // Ø: not sign
    {0xDE, U'\u21D2'},  // Þ: rightwards double arrow
    {0xE0, U'\u25CA'},  // à: lozenge
};

std::string folded(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ') continue;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

std::string utf8(char32_t c) {
  std::string out;
  base::appendUtf8(out, c);
  return out;
}

}  // namespace

bool is_symbol_font(std::string_view typeface) {
  std::string f = folded(typeface);
  return f == "wingdings" || f == "wingdings2" || f == "wingdings3" || f == "webdings" || f == "symbol";
}

bool is_private_use_symbol(std::string_view character) {
  std::vector<char32_t> cps = base::decodeUtf8(character);
  return cps.size() == 1 && cps[0] >= 0xF020 && cps[0] <= 0xF0FF;
}

std::optional<std::string> symbol_font_character(std::string_view typeface, std::string_view character) {
  if (!is_symbol_font(typeface)) return std::nullopt;
  std::vector<char32_t> cps = base::decodeUtf8(character);
  if (cps.size() != 1) return utf8(U'\u2022');
  char32_t c = cps[0];
  if (c >= 0xF020 && c <= 0xF0FF) c -= 0xF000;
  if (c > 0xFF) return std::string(character);  // already a Unicode picture
  std::string f = folded(typeface);
  auto find = [&](const auto& table) -> std::optional<std::string> {
    for (const Glyph& g : table)
      if (g.code == c) return utf8(g.unicode);
    return std::nullopt;
  };
  std::optional<std::string> found;
  if (f == "wingdings") found = find(kWingdings);
  else if (f == "wingdings2") found = find(kWingdings2);
  else if (f == "wingdings3") found = find(kWingdings3);
  else if (f == "webdings") found = find(kWebdings);
  else if (f == "symbol") found = find(kSymbol);
  return found ? *found : utf8(U'\u2022');
}

}  // namespace pptd::convert::richtext
