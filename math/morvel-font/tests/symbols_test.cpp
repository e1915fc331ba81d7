#include "morvel-font/symbols.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace morvel {
namespace {

std::string utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(morvel_font_symbols, FontNamesRoundTrip) {
  EXPECT_EQ(font_id_from_name("Main-Regular"), 7);
  EXPECT_EQ(font_id_from_name("main-regular"), kNoFont);
  EXPECT_EQ(font_id_from_name("Caligraphic-Bold"), kNoFont);
  EXPECT_EQ(font_id_from_name(""), kNoFont);
  for (FontId id = 0; id < kFontIdCount; ++id) EXPECT_EQ(font_id_from_name(font_name(id)), id);
  EXPECT_EQ(font_name(0), "AMS-Regular");
  EXPECT_EQ(font_name(18), "Typewriter-Regular");
  EXPECT_EQ(font_name(21), "Emoji-Fallback");
  EXPECT_EQ(font_name(22), "");
}

TEST(morvel_font_symbols, AtomGroupStrings) {
  const char* names[] = {"bin",          "close",   "inner",    "open",    "punct",  "rel",
                         "accent-token", "mathord", "op-token", "spacing", "textord"};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(static_cast<int>(parse_atom_group(names[i])), i);
    EXPECT_EQ(atom_group_name(static_cast<AtomGroup>(i)), names[i]);
  }
  EXPECT_EQ(parse_atom_group("ord"), AtomGroup::unknown);
  EXPECT_EQ(parse_atom_group("Rel"), AtomGroup::unknown);
}

TEST(morvel_font_symbols, TableCounts) {
  const auto table = symbol_table();
  ASSERT_EQ(table.size(), 1882u);
  int math = 0, ams = 0;
  std::map<std::string, int> groups;
  std::set<std::pair<Mode, std::string>> names;
  std::vector<std::string> no_code_point;
  for (const SymbolRecord& r : table) {
    math += r.mode == Mode::math;
    ams += r.ams;
    ++groups[std::string(r.group)];
    EXPECT_TRUE(names.insert({r.mode, std::string(r.name)}).second) << r.name;
    if (r.code_point == kNoCodePoint) no_code_point.emplace_back(r.name);
  }
  EXPECT_EQ(math, 1156);
  EXPECT_EQ(ams, 247);
  const std::map<std::string, int> want = {
      {"textord", 833}, {"mathord", 650},     {"rel", 238},     {"bin", 69},
      {"accent-token", 24}, {"op-token", 20}, {"close", 15},    {"open", 13},
      {"spacing", 9},   {"inner", 6},         {"punct", 5}};
  EXPECT_EQ(groups, want);
  EXPECT_EQ(no_code_point, (std::vector<std::string>{"\\nobreak", "\\allowbreak"}));
  // Every record is found under its own name, in its own mode.
  for (const SymbolRecord& r : table) {
    auto got = lookup_symbol(r.mode, r.name);
    ASSERT_TRUE(got) << r.name;
    EXPECT_EQ(got->name.data(), r.name.data()) << r.name;
    EXPECT_EQ(got->code_point, r.code_point) << r.name;
  }
  // Run boundaries.
  EXPECT_EQ(table[0].name, "\\equiv");
  EXPECT_EQ(table[589].name, "0");
  EXPECT_EQ(table[732].name, "\U0001D400");
  EXPECT_EQ(table[1853].name, "\U0001D7FF");
  EXPECT_EQ(table[1854].name, "Ð");
  EXPECT_EQ(table[1860].name, "\\@not");
  EXPECT_EQ(table[1881].name, "○");
}

// The character index: first record in table order wins each (mode, code point).
TEST(morvel_font_symbols, CharacterIndexTotalsAndWinners) {
  std::map<std::pair<Mode, std::uint32_t>, int> records_per_key;
  for (const SymbolRecord& r : symbol_table()) ++records_per_key[{r.mode, r.code_point}];
  // 190 (mode, drawn character) pairs are drawn by several records; one of them is
  // \nobreak with \allowbreak, which draw nothing and stay out of the index.
  int shared = 0;
  for (const auto& [key, n] : records_per_key) shared += n > 1;
  EXPECT_EQ(shared, 190);
  EXPECT_EQ((records_per_key[{Mode::math, kNoCodePoint}]), 2);
  records_per_key.erase({Mode::math, kNoCodePoint});
  EXPECT_EQ(records_per_key.size(), 649u);

  struct Winner {
    Mode mode;
    std::uint32_t cp;
    const char* name;
  };
  const Winner winners[] = {
      {Mode::math, 0x26, "\\&"},
      {Mode::math, 0x7B, "\\{"},        {Mode::math, 0x7D, "\\}"},
      {Mode::math, 0xA0, "\\ "},        {Mode::math, 0xA3, "\\pounds"},
      {Mode::math, 0xAC, "\\neg"},      {Mode::math, 0x2020, "\\dag"},
      {Mode::math, 0x2021, "\\ddag"},   {Mode::math, 0x2026, "\\mathellipsis"},
      {Mode::math, 0x210F, "\\hbar"},
      {Mode::math, 0x2190, "\\gets"},   {Mode::math, 0x2192, "\\rightarrow"},
      {Mode::math, 0x21BE, "\\upharpoonright"}, {Mode::math, 0x21DD, "\\rightsquigarrow"},
      {Mode::math, 0x2205, "\\emptyset"}, {Mode::math, 0x220B, "\\ni"},
      {Mode::math, 0x2216, "\\setminus"}, {Mode::math, 0x2217, "\\ast"},
      {Mode::math, 0x221D, "\\propto"}, {Mode::math, 0x2223, "\\mid"},
      {Mode::math, 0x2225, "\\parallel"}, {Mode::math, 0x2227, "\\land"},
      {Mode::math, 0x2228, "\\lor"},    {Mode::math, 0x222B, "\\int"},
      {Mode::math, 0x223C, "\\sim"},    {Mode::math, 0x2248, "\\approx"},
      {Mode::math, 0x2251, "\\doteqdot"}, {Mode::math, 0x2264, "\\le"},
      {Mode::math, 0x2265, "\\ge"},     {Mode::math, 0x22A5, "\\perp"},
      {Mode::math, 0x22A8, "\\models"}, {Mode::math, 0x22B2, "\\vartriangleleft"},
      {Mode::math, 0x22B3, "\\vartriangleright"}, {Mode::math, 0x22B4, "\\trianglelefteq"},
      {Mode::math, 0x22B5, "\\trianglerighteq"}, {Mode::math, 0x22C5, "\\cdotp"},
      {Mode::math, 0x22C8, "\\bowtie"}, {Mode::math, 0x22D2, "\\Cap"},
      {Mode::math, 0x22D3, "\\Cup"},    {Mode::math, 0x22D8, "\\lll"},
      {Mode::math, 0x22D9, "\\ggg"},    {Mode::math, 0x2322, "\\frown"},
      {Mode::math, 0x2323, "\\smile"},  {Mode::math, 0x25A1, "\\square"},
      {Mode::math, 0x25B3, "\\triangle"}, {Mode::math, 0x25BD, "\\bigtriangledown"},
      {Mode::math, 0x25CA, "\\lozenge"}, {Mode::math, 0x25EF, "\\bigcirc"},
      {Mode::text, 0x24, "\\$"},        {Mode::text, 0x5F, "\\_"},
      {Mode::text, 0x7B, "\\{"},        {Mode::text, 0x7D, "\\}"},
      {Mode::text, 0xA0, "\\ "},        {Mode::text, 0xA3, "\\pounds"},
      {Mode::text, 0xB0, "\\degree"},   {Mode::text, 0x2013, "--"},
      {Mode::text, 0x2014, "---"},      {Mode::text, 0x2018, "`"},
      {Mode::text, 0x2019, "'"},        {Mode::text, 0x201C, "``"},
      {Mode::text, 0x201D, "''"},       {Mode::text, 0x2020, "\\dag"},
      {Mode::text, 0x2021, "\\ddag"},   {Mode::text, 0x2026, "\\textellipsis"},
  };
  // Typing the drawn character answers the winner (none of these texts is itself a name).
  for (const Winner& w : winners) {
    EXPECT_GT((records_per_key[{w.mode, w.cp}]), 1) << w.name;
    auto got = lookup_symbol(w.mode, utf8(w.cp));
    ASSERT_TRUE(got) << w.name;
    EXPECT_EQ(got->name, w.name) << std::hex << w.cp;
  }
}


TEST(morvel_font_symbols, LookupCases) {
  struct Case {
    Mode mode;
    std::string text;
    bool found;
    const char* name;  // the record answering
    AtomGroup group;
    bool ams;
    std::uint32_t cp;
  };
  const Case cases[] = {
      {Mode::math, "\\equiv", true, "\\equiv", AtomGroup::rel, false, 0x2261},
      {Mode::math, "≡", true, "\\equiv", AtomGroup::rel, false, 0x2261},
      {Mode::text, "≡", false, "", AtomGroup::mathord, false, 0},
      {Mode::math, "A", true, "A", AtomGroup::mathord, false, 'A'},
      {Mode::math, "Α", true, "Α", AtomGroup::textord, false, 'A'},
      {Mode::math, "ℂ", true, "ℂ", AtomGroup::textord, true, 'C'},
      {Mode::math, "→", true, "\\rightarrow", AtomGroup::rel, false, 0x2192},
      {Mode::text, "…", true, "\\textellipsis", AtomGroup::inner, false, 0x2026},
      {Mode::math, "−", true, "-", AtomGroup::bin, false, 0x2212},
      {Mode::math, "*", true, "*", AtomGroup::bin, false, 0x2217},
      {Mode::math, "|", true, "|", AtomGroup::textord, false, 0x2223},
      {Mode::math, "(", true, "\\lparen", AtomGroup::open, false, '('},
      {Mode::text, "---", true, "---", AtomGroup::textord, false, 0x2014},
      {Mode::text, "''", true, "''", AtomGroup::textord, false, 0x201D},
      {Mode::math, " ", false, "", AtomGroup::mathord, false, 0},
      {Mode::text, " ", true, " ", AtomGroup::spacing, false, 0xA0},
      {Mode::math, "\\nobreak", true, "\\nobreak", AtomGroup::spacing, false, kNoCodePoint},
      {Mode::math, "\\hat", true, "\\hat", AtomGroup::accent_token, false, 0x5E},
      {Mode::math, "\\sum", true, "\\sum", AtomGroup::op_token, false, 0x2211},
      {Mode::math, "\\@not", true, "\\@not", AtomGroup::rel, false, 0xE020},
      {Mode::math, "\\@imath", true, "\\@imath", AtomGroup::mathord, false, 0xE131},
      {Mode::math, "ı", true, "ı", AtomGroup::textord, false, 0x131},
      {Mode::math, "·", true, "·", AtomGroup::punct, false, 0x22C5},
      {Mode::text, "·", true, "·", AtomGroup::textord, false, 0xB7},
      {Mode::math, "\\hslash", true, "\\hslash", AtomGroup::textord, true, 0x210F},
      {Mode::math, "\\@ulcorner", true, "\\@ulcorner", AtomGroup::open, true, 0x250C},
      {Mode::math, "○", true, "○", AtomGroup::textord, false, 0x25EF},
      {Mode::text, "𝐀", true, "𝐀", AtomGroup::textord, false, 'A'},
      {Mode::math, "ab", false, "", AtomGroup::mathord, false, 0},
      {Mode::math, "→x", false, "", AtomGroup::mathord, false, 0},
      {Mode::math, "\xE2\x86", false, "", AtomGroup::mathord, false, 0},  // cut sequence
      {Mode::math, "", false, "", AtomGroup::mathord, false, 0},
      {Mode::math, "\\notacommand", false, "", AtomGroup::mathord, false, 0},
  };
  for (const Case& c : cases) {
    auto got = lookup_symbol(c.mode, c.text);
    ASSERT_EQ(got.has_value(), c.found) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->name, c.name) << c.text;
    EXPECT_EQ(got->group, c.group) << c.text;
    EXPECT_EQ(got->ams, c.ams) << c.text;
    EXPECT_EQ(got->code_point, c.cp) << c.text;
    EXPECT_EQ(got->mode, c.mode) << c.text;
  }
}

TEST(morvel_font_symbols, SymbolCodePoint) {
  struct Case {
    std::string name;
    Mode mode;
    std::uint32_t want;
  };
  const Case cases[] = {
      {"", Mode::math, '?'},
      {"\\nobreak", Mode::math, '\\'},  // no code point: the first byte
      {"\\equiv", Mode::math, 0x2261},
      {"\\unknown", Mode::math, '\\'},
      {"-", Mode::math, 0x2212},
      {"-", Mode::text, '-'},
      {"𝐀", Mode::math, 0x1D400},  // the block is returned unchanged
      {"𝟿", Mode::text, 0x1D7FF},
      {"≡", Mode::math, 0x2261},
      {"≡", Mode::text, 0x2261},  // no record: the decoded character
      {"ℂ", Mode::math, 'C'},
      {"Ω", Mode::math, 0x3A9},
  };
  for (const Case& c : cases) EXPECT_EQ(symbol_code_point(c.name, c.mode), c.want) << c.name;
}

TEST(morvel_font_symbols, MathAlphanumericFont) {
  struct Case {
    std::uint32_t cp;
    FontId font;
    char32_t plain;
  };
  const Case cases[] = {
      {0x1D400, 4, U'A'},  {0x1D41A, 4, U'a'},  {0x1D433, 4, U'z'},  {0x1D434, 9, U'A'},
      {0x1D455, 9, U'h'},  // unassigned, mapped like its neighbours
      {0x1D468, 8, U'A'},  {0x1D49C, 13, U'A'}, {0x1D4B5, 13, U'Z'}, {0x1D4B6, kNoFont, 0},
      {0x1D504, 2, U'A'},  {0x1D537, 2, U'z'},  {0x1D538, 0, U'A'},  {0x1D551, 0, U'Z'},
      {0x1D552, kNoFont, 0}, {0x1D55C, 0, U'k'}, {0x1D56C, 3, U'A'}, {0x1D5A0, 12, U'A'},
      {0x1D5D4, 10, U'A'}, {0x1D608, 11, U'A'}, {0x1D63B, 11, U'z'}, {0x1D63C, kNoFont, 0},
      {0x1D670, 18, U'A'}, {0x1D6A3, 18, U'z'}, {0x1D6A8, kNoFont, 0}, {0x1D7CE, 4, U'0'},
      {0x1D7D8, kNoFont, 0}, {0x1D7E2, 12, U'0'}, {0x1D7EC, 10, U'0'}, {0x1D7F6, 18, U'0'},
      {0x1D7FF, 18, U'9'}, {'A', kNoFont, 0},   {0xE9, kNoFont, 0},
  };
  for (const Case& c : cases) {
    auto [font, plain] = math_alphanumeric_font(c.cp);
    EXPECT_EQ(font, c.font) << std::hex << c.cp;
    EXPECT_EQ(plain, static_cast<std::uint32_t>(c.plain)) << std::hex << c.cp;
  }
  // Every record of the block draws the plain character its face is chosen for.
  int block_records = 0;
  for (const SymbolRecord& r : symbol_table()) {
    const std::uint32_t cp = symbol_code_point(r.name, r.mode);
    if (cp < 0x1D400 || cp > 0x1D7FF) continue;
    ++block_records;
    EXPECT_EQ(math_alphanumeric_font(cp).second, r.code_point) << r.name;
  }
  EXPECT_EQ(block_records, 1122);
}

TEST(morvel_font_symbols, ConcurrentFirstLookups) {
  std::vector<std::thread> threads;
  std::vector<int> found(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&found, i] { found[i] = lookup_symbol(Mode::math, "≤").has_value(); });
  for (auto& t : threads) t.join();
  for (int f : found) EXPECT_EQ(f, 1);
}

}  // namespace
}  // namespace morvel
