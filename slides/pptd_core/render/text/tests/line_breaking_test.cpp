#include "pptd_core/render/text/line_breaking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/utf.hpp"

namespace pptd::render {
namespace {

// One glyph per UTF-8 character, each of the given width.
std::vector<GlyphExtent> uniform_extents(std::string_view text, float width) {
  std::vector<GlyphExtent> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    out.push_back({std::uint32_t(i), std::uint32_t(i + n), width});
    i += n;
  }
  return out;
}

// The breaks over the listed opportunities, which the breaking that finds them as it
// goes must give as well.
std::vector<std::uint64_t> breaks_of(std::string_view text, float width, float limit) {
  auto extents = uniform_extents(text, width);
  auto ops = line_break_opportunities(text);
  std::vector<std::uint64_t> breaks = greedy_line_breaks(text, extents, ops, limit);
  EXPECT_EQ(greedy_line_breaks(text, extents, limit), breaks) << text << " @" << limit;
  return breaks;
}

using Breaks = std::vector<std::uint64_t>;

TEST(PptdLineBreaking, GreedyBreaks) {
  struct Case {
    const char* text;
    float limit;
    Breaks expected;
  } cases[] = {
      {"hello world", 200, {}},
      {"", 10, {}},
      {"aaa bbb ccc", 75, {8}},          // "aaa bbb" fits; its space hangs
      {"aaa bbb ccc", 35, {4, 8}},       // the space at a break hangs past the line's end
      {"aaaa bbbb cc", 90, {10}},         // a line that fits but for its trailing space stays whole
      {"aaa ", 30, {}},                   // also the space at the paragraph's end
      {"abcdefghij", 35, {3, 6, 9}},     // a word wider than the line is cut where it still fits
      {"ab", 5, {1, 2}},                 // not even one glyph fits: one glyph per line
      {"aaa   bbb", 35, {6}},            // however many spaces hang there
      {"aaa bbbbbbbb", 45, {4, 8}},      // after a word break the long word is cut
      {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B", 25, {6}},  // CJK breaks between ideographs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breaks_of(c.text, 10, c.limit), c.expected) << c.text << " @" << c.limit;
  }
}

TEST(PptdLineBreaking, SumsAreSinglePrecisionFromNegativeZero) {
  // 0.1f summed ten times is just above 1.0f in single precision.
  std::string text(10, 'x');
  std::vector<GlyphExtent> ext;
  for (std::uint32_t i = 0; i < 10; ++i) ext.push_back({i, i + 1, 0.1f});
  float sum = -0.0f;
  for (int i = 0; i < 10; ++i) sum += 0.1f;
  auto ops = line_break_opportunities(text);
  Breaks b = greedy_line_breaks(text, ext, ops, sum);
  EXPECT_TRUE(b.empty());
  b = greedy_line_breaks(text, ext, ops, std::nextafter(sum, 0.0f));
  EXPECT_EQ(b, Breaks{9});
  // A NaN width never fits, and the loop still ends.
  ext[3].width = NAN;
  b = greedy_line_breaks(text, ext, ops, 100);
  EXPECT_EQ(b, (Breaks{3, 4}));
}

TEST(PptdLineBreaking, Opportunities) {
  auto ops = line_break_opportunities("a  b\nc d");
  std::vector<BreakOpportunity> expected = {{2, false}, {3, false}, {5, true}, {7, false}};
  EXPECT_EQ(ops, expected);
  // Spaces the Unicode rules do not break after, among the ones they do: one after
  // every space inside the text, each position once, in order.
  const std::string spaced = "x ! y ( z \xC2\xA0w  \xE4\xB8\x80 \xE4\xBA\x8C)  ";
  std::vector<std::uint64_t> at;
  for (const BreakOpportunity& o : line_break_opportunities(spaced)) at.push_back(o.position);
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && std::adjacent_find(at.begin(), at.end()) == at.end());
  for (std::size_t i = 0; i + 1 < spaced.size(); ++i)
    if (spaced[i] == ' ') {
      EXPECT_TRUE(std::binary_search(at.begin(), at.end(), i + 1)) << i;
    }
  for (const char* text : {"x ! y ( z w", "a  b  c   d", "(a) [b] {c} \"d\" e-f g/h"})
    for (const float limit : {5.0f, 15.0f, 25.0f, 45.0f}) breaks_of(text, 10, limit);
  // A space before the text end adds nothing at the end.
  EXPECT_TRUE(line_break_opportunities("ab ").empty());
}

TEST(PptdLineBreaking, AgreementTest) {
  const std::string latin = "aaa bbb";
  EXPECT_FALSE(line_starts_disagree(latin, Breaks{}, Breaks{0}));
  EXPECT_TRUE(line_starts_disagree(latin, Breaks{4}, Breaks{0, 4}));  // break after a space
  EXPECT_TRUE(line_starts_disagree(latin, Breaks{3}, Breaks{0, 4}));  // break at a space
  EXPECT_TRUE(line_starts_disagree(latin, Breaks{}, Breaks{0, 4}));
  const std::string cjk = "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89";
  EXPECT_FALSE(line_starts_disagree(cjk, Breaks{6}, Breaks{0, 6}));
  EXPECT_TRUE(line_starts_disagree(cjk, Breaks{6}, Breaks{0, 3}));
  // Leading spaces are skipped on both sides before comparing; repeated starts fold.
  EXPECT_FALSE(line_starts_disagree("  ab", Breaks{}, Breaks{0, 2, 2}));
}

TEST(PptdLineBreaking, Justification) {
  const std::string text = "aa bb cc  ";
  std::vector<LineGlyph> glyphs;
  for (std::uint64_t i = 0; i < text.size(); ++i) glyphs.push_back({i, i + 1});
  auto j = justify_line(text, glyphs, 100, 80);
  ASSERT_TRUE(j);
  EXPECT_FLOAT_EQ(j->extra_per_space, 10);
  EXPECT_EQ(j->trailing_space_start, 8u);
  EXPECT_FALSE(justify_line(text, glyphs, 100, 99.995f));
  glyphs.resize(8);  // no trailing spaces
  j = justify_line(text, glyphs, 100, 70);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->trailing_space_start, UINT64_MAX);
  EXPECT_FLOAT_EQ(j->extra_per_space, 15);
  const std::string cjk = "\xE4\xB8\x80\xE4\xBA\x8C";
  std::vector<LineGlyph> cg = {{0, 3}, {3, 6}};
  EXPECT_FALSE(justify_line(cjk, cg, 100, 20));
}

TEST(PptdLineBreaking, DebugLineAndSwitch) {
  std::vector<GlyphExtent> ext = {{0, 1, 7.5f}, {1, 2, 10.0f}, {2, 3, 1e-5f}};
  EXPECT_EQ(rewrap_debug_line(2, 75.0f, "a \"b\"\n\\", ext, Breaks{1}, Breaks{0, 2}),
            "rewrap pi=2 limit=75.00 text=\"a \\\"b\\\"\\n\\\\\" clusters=[(0, 1, 7.5), (1, 2, 10.0), (2, 3, 1e-5)] "
            "breaks=[1] engine_starts=[0, 2]\n");
  ::unsetenv("PPTD_TEXT_TEST_SWITCH");
  EXPECT_FALSE(env_switch_set("PPTD_TEXT_TEST_SWITCH"));
  ::setenv("PPTD_TEXT_TEST_SWITCH", "", 1);
  EXPECT_TRUE(env_switch_set("PPTD_TEXT_TEST_SWITCH"));
  ::unsetenv("PPTD_TEXT_TEST_SWITCH");
}

// Unicode's own conformance cases for the line-breaking algorithm.
TEST(PptdLineBreaking, UnicodeLineBreakTest) {
  std::ifstream in("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::string line;
  int cases = 0;
  std::vector<std::string> failures;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    std::string tok;
    std::string text;
    Breaks expected;
    while (tokens >> tok) {
      if (tok == "\xC3\xB7") {  // ÷
        if (!text.empty()) expected.push_back(text.size());
      } else if (tok != "\xC3\x97") {  // ×
        base::appendUtf8(text, static_cast<char32_t>(std::strtoul(tok.c_str(), nullptr, 16)));
      }
    }
    if (text.empty()) continue;
    if (!expected.empty() && expected.back() == text.size()) expected.pop_back();
    ++cases;
    Breaks got;
    for (const BreakOpportunity& o : unicode_line_breaks(text)) got.push_back(o.position);
    if (got != expected) failures.push_back(line);
  }
  EXPECT_GT(cases, 7000);
  // ICU tailors the number rule: a hyphen, comma or full stop before a digit
  // (or what may begin a number) holds the line together.
  EXPECT_LE(failures.size(), 22u);
  for (const std::string& f : failures) {
    bool number_prefix = f.find("002D") != std::string::npos || f.find("002C") != std::string::npos ||
                         f.find("002E") != std::string::npos;
    EXPECT_TRUE(number_prefix) << f;
  }
}

}  // namespace
}  // namespace pptd::render
