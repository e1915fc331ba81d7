// Unicode script characters and comma-separated number lists.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "morvel-parser/parser.hpp"

namespace morvel {

namespace {

struct ScriptEntry {
  std::uint32_t cp;
  const char* text;
};

// U+2212 is the minus sign.
constexpr ScriptEntry kSuperscripts[] = {
    {0x00B2, "2"}, {0x00B3, "3"}, {0x00B9, "1"}, {0x02B0, "h"}, {0x02B2, "j"}, {0x02B3, "r"},
    {0x02B7, "w"}, {0x02B8, "y"}, {0x02E1, "l"}, {0x02E2, "s"}, {0x02E3, "x"}, {0x1D2C, "A"},
    {0x1D2E, "B"}, {0x1D30, "D"}, {0x1D31, "E"}, {0x1D33, "G"}, {0x1D34, "H"}, {0x1D35, "I"},
    {0x1D36, "J"}, {0x1D37, "K"}, {0x1D38, "L"}, {0x1D39, "M"}, {0x1D3A, "N"}, {0x1D3C, "O"},
    {0x1D3E, "P"}, {0x1D3F, "R"}, {0x1D40, "T"}, {0x1D41, "U"}, {0x1D42, "W"}, {0x1D43, "a"},
    {0x1D47, "b"}, {0x1D48, "d"}, {0x1D49, "e"}, {0x1D4D, "g"}, {0x1D4F, "k"}, {0x1D50, "m"},
    {0x1D52, "o"}, {0x1D56, "p"}, {0x1D57, "t"}, {0x1D58, "u"}, {0x1D5B, "v"}, {0x1D5D, "\u03B2"},
    {0x1D5E, "\u03B3"}, {0x1D5F, "\u03B4"}, {0x1D60, "\u03C6"}, {0x1D61, "\u03C7"}, {0x1DBF, "\u03B8"},
    {0x2070, "0"}, {0x2071, "i"}, {0x2074, "4"}, {0x2075, "5"}, {0x2076, "6"}, {0x2077, "7"},
    {0x2078, "8"}, {0x2079, "9"}, {0x207A, "+"}, {0x207B, "\u2212"}, {0x207C, "="}, {0x207D, "("},
    {0x207E, ")"}, {0x207F, "n"},
};

constexpr ScriptEntry kSubscripts[] = {
    {0x1D62, "i"}, {0x1D63, "r"}, {0x1D64, "u"}, {0x1D65, "v"}, {0x1D66, "\u03B2"}, {0x1D67, "\u03B3"},
    {0x1D68, "\u03C1"}, {0x1D69, "\u03C6"}, {0x1D6A, "\u03C7"}, {0x2080, "0"}, {0x2081, "1"},
    {0x2082, "2"}, {0x2083, "3"}, {0x2084, "4"}, {0x2085, "5"}, {0x2086, "6"}, {0x2087, "7"},
    {0x2088, "8"}, {0x2089, "9"}, {0x208A, "+"}, {0x208B, "\u2212"}, {0x208C, "="}, {0x208D, "("},
    {0x208E, ")"}, {0x2090, "a"}, {0x2091, "e"}, {0x2092, "o"}, {0x2093, "x"}, {0x2095, "h"},
    {0x2096, "k"}, {0x2097, "l"}, {0x2098, "m"}, {0x2099, "n"}, {0x209A, "p"}, {0x209B, "s"},
    {0x209C, "t"}, {0x2C7C, "j"},
};

static_assert(std::size(kSuperscripts) == 61);
static_assert(std::size(kSubscripts) == 37);

std::string trim_ascii(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::optional<std::pair<std::string, bool>> unicode_script(std::uint32_t cp) {
  for (const auto& e : kSuperscripts)
    if (e.cp == cp) return std::make_pair(std::string(e.text), false);
  for (const auto& e : kSubscripts)
    if (e.cp == cp) return std::make_pair(std::string(e.text), true);
  return std::nullopt;
}

std::optional<std::vector<float>> split_number_list(std::string_view text, std::size_t n) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    pieces.push_back(trim_unicode_space(text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                            : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (pieces.size() != n) return std::nullopt;
  std::vector<float> out;
  for (const auto& piece : pieces) {
    const std::string p = trim_ascii(piece);
    if (p.empty()) return std::nullopt;
    // strtof also reads hexadecimal floats, which are not numbers here.
    if (p.find_first_of("xX") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const float v = std::strtof(p.c_str(), &end);
    if (end != p.c_str() + p.size()) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

}  // namespace morvel
