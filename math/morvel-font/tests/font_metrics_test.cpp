#include "morvel-font/font_metrics.hpp"

#include <gtest/gtest.h>

#include "morvel-font/font_metrics_data.hpp"

namespace morvel {
namespace {

TEST(morvel_font_metrics, TablesAreSortedAndCounted) {
  // Two faces hold one record more than the published counts (Main-Italic 126,
  // Typewriter-Regular 125); no character of theirs is known to lack its record
  // there (see generator/gen_metrics.py).
  const std::size_t counts[19] = {257, 28, 93, 93, 252, 127, 127 /*126*/,
                                  276, 107, 107, 120, 121, 121, 28, 45, 37, 21,
                                  47, 126 /*125*/};
  std::size_t total = 0;
  for (FontId f = 0; f < kKatexFaceCount; ++f) {
    const auto table = kFaceMetrics[f];
    EXPECT_EQ(table.size(), counts[f]) << font_name(f);
    total += table.size();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0].code_point, 0x20u) << font_name(f);
    for (std::size_t i = 1; i < table.size(); ++i)
      EXPECT_LT(table[i - 1].code_point, table[i].code_point) << font_name(f);
  }
  EXPECT_EQ(total, 2133u);
}

TEST(morvel_font_metrics, PublishedSampleRows) {
  struct Row {
    const char* face;
    std::uint32_t cp;
    CharMetrics want;
  };
  const Row rows[] = {
      {"Main-Regular", 0x20, {0, 0, 0, 0, 0.25}},
      {"Main-Regular", '(', {0.25, 0.75, 0, 0, 0.38889}},
      {"Main-Regular", 'x', {0, 0.43056, 0, 0, 0.52778}},
      {"Main-Regular", 0x222B, {0.19444, 0.69444, 0.11111, 0, 0.41667}},
      {"Math-Italic", 'f', {0.19444, 0.69444, 0.10764, 0.16667, 0.48959}},
      {"Math-Italic", 'A', {0, 0.68333, 0, 0.13889, 0.75}},
      {"Size1-Regular", 0x2211, {0.25001, 0.75, 0, 0, 1.05556}},
      {"Size4-Regular", '(', {1.25003, 1.75, 0, 0, 0.79167}},
  };
  for (const Row& r : rows) {
    auto m = char_metrics(font_id_from_name(r.face), r.cp);
    ASSERT_TRUE(m) << r.face << " " << r.cp;
    EXPECT_NEAR(m->depth, r.want.depth, 1e-5) << r.face << " " << r.cp;
    EXPECT_NEAR(m->height, r.want.height, 1e-5) << r.face << " " << r.cp;
    EXPECT_NEAR(m->italic, r.want.italic, 1e-5) << r.face << " " << r.cp;
    EXPECT_NEAR(m->skew, r.want.skew, 1e-5) << r.face << " " << r.cp;
    EXPECT_NEAR(m->width, r.want.width, 1e-5) << r.face << " " << r.cp;
  }
}

TEST(morvel_font_metrics, AbsentCharactersAndFaces) {
  struct Case {
    FontId font;
    std::uint32_t cp;
    bool present;
  };
  const Case cases[] = {
      {7, 0x2211, false},  // the summation sign lives in the Size faces
      {19, 'A', false},    {20, 'A', false}, {21, 'A', false}, {kNoFont, 'A', false},
      {1, 'a', false},     {1, 'A', true},   {1, 0xA0, true},  {13, 'Z', true},
      {7, 0x1F, false},    {7, 0, false},    {7, 0xFFFFFFFF, false},
      {7, 0x2003, false},  // Unicode spaces are not measured
      {7, 0xE020, true},   {0, 0xE01B, true},
      {16, 0x27E9, true},  {16, 'a', false},
      // Composed arrows, dots and relations are measured in Main-Regular only.
      {7, 0x27F6, true},   {4, 0x27F6, false}, {7, 0x22EF, true}, {4, 0x22EF, false},
      {4, 0x2192, true},   {6, 0x210F, false}, {7, 0x210F, true},
      {3, 0xE306, true},   {2, 0xE306, true},  // Euler's alternate t in both weights
      {18, 0x7F, false},   {18, 0xA8, true},   {18, 0x2423, true},
      {17, 0xE154, false}, {17, 0xE153, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(char_metrics(c.font, c.cp).has_value(), c.present)
        << int(c.font) << " " << std::hex << c.cp;
  // The search agrees with a plain scan for every character of the planes in use.
  for (FontId f = 0; f < kKatexFaceCount; ++f) {
    std::size_t found = 0;
    for (std::uint32_t cp = 0; cp < 0x20000; ++cp) {
      auto m = char_metrics(f, cp);
      if (!m) continue;
      ++found;
      bool listed = false;
      for (const MetricRecord& r : kFaceMetrics[f])
        if (r.code_point == cp) listed = r.width == m->width && r.height == m->height;
      ASSERT_TRUE(listed) << font_name(f) << " " << std::hex << cp;
    }
    EXPECT_EQ(found, kFaceMetrics[f].size()) << font_name(f);
  }
}

TEST(morvel_font_metrics, PoundSignIsTheItalicDollar) {
  auto regular = char_metrics(7, 0xA3);
  auto bold = char_metrics(4, 0xA3);
  ASSERT_TRUE(regular && bold);
  EXPECT_NEAR(regular->width, 0.76909, 1e-5);
  EXPECT_NEAR(regular->height, 0.69444, 1e-5);
  EXPECT_EQ(regular->depth, 0);
  EXPECT_NEAR(bold->width, 0.86853, 1e-5);
}

TEST(morvel_font_metrics, FontParamsByStyle) {
  for (std::uint8_t s : {0, 1, 2, 3}) EXPECT_EQ(font_params(s).quad, 1.0);
  for (std::uint8_t s : {4, 5}) EXPECT_EQ(font_params(s).quad, 1.171);
  for (std::uint8_t s : {6, 7}) EXPECT_EQ(font_params(s).quad, 1.472);
  const FontParams& text = font_params(2);
  EXPECT_EQ(text.slant, 0.25);
  EXPECT_EQ(text.xHeight, 0.431);
  EXPECT_EQ(text.num1, 0.677);
  EXPECT_EQ(text.delim1, 2.39);
  EXPECT_EQ(text.axisHeight, 0.25);
  EXPECT_EQ(text.defaultRuleThickness, 0.04);
  EXPECT_EQ(text.fboxrule, 0.04);
  const FontParams& script = font_params(4);
  EXPECT_EQ(script.defaultRuleThickness, 0.049);
  EXPECT_EQ(script.bigOpSpacing5, 0.143);
  EXPECT_EQ(script.sub2, 0.286);
  const FontParams& ss = font_params(7);
  EXPECT_EQ(ss.denom1, 1.025);
  EXPECT_EQ(ss.sub2, 0.4);
  EXPECT_EQ(ss.ptPerEm, 10.0);
  static_assert(sizeof(FontParams) == 34 * sizeof(double));
}

TEST(morvel_font_metrics, SizeToEm) {
  struct Case {
    double n;
    const char* unit;
    std::uint8_t style;
    double want;
  };
  const Case cases[] = {
      {10, "pt", 0, 1.0},        {10, "pt", 6, 1.0},
      {1, "ex", 2, 0.431},       {18, "mu", 2, 1.0},
      {18, "mu", 4, 1.171},      {18, "mu", 6, 1.472},
      {1, "in", 2, 7.227},       {2, "em", 2, 2.0},
      {3, "px", 2, 3 * 803.0 / 800 / 10},  // a pixel is a big point, not an em
      {3, "bp", 2, 3 * 803.0 / 800 / 10},
      {1, "mm", 2, 7227.0 / 2540 / 10},    {1, "cm", 2, 7227.0 / 254 / 10},
      {1, "pc", 2, 1.2},         {1, "dd", 2, 1238.0 / 1157 / 10},
      {1, "cc", 2, 14856.0 / 1157 / 10},   {1, "nd", 2, 685.0 / 642 / 10},
      {1, "nc", 2, 1370.0 / 107 / 10},     {65536, "sp", 2, 0.1},
      {-1.5, "em", 2, -1.5},     {5, "zz", 2, 5},
      {5, "p", 2, 5},            {5, "ptx", 2, 5},
      {5, "", 2, 5},             {5, "PT", 2, 5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(size_to_em(c.n, c.unit, c.style), c.want) << c.n << c.unit;
}

}  // namespace
}  // namespace morvel
