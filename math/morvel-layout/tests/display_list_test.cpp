#include <gtest/gtest.h>

#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::display;
using testing::lay;
using testing::single;

// One letter per item: g glyph, l line, r rect, p path.
std::string kinds(const std::vector<DisplayItem>& items) {
  std::string out;
  for (const auto& item : items) out.push_back("glrp"[item.index()]);
  return out;
}

TEST(MorvelLayoutDisplay, ItemOrder) {
  struct Case {
    const char* tex;
    const char* order;
  };
  const Case cases[] = {
      {"\\frac{a}{b}", "ggl"},          // numerator, denominator, bar
      {"a \\atop b", "gg"},             // no bar, no line
      {"\\sqrt[3]{x}", "gglg"},         // index, surd, vinculum, body
      {"\\fcolorbox{red}{blue}{x}", "rrrrrg"},  // background, four borders, body
      {"\\colorbox{red}{x}", "rg"},
      {"\\overline{x}", "gl"},
      {"\\underline{x}", "gl"},
      {"\\rule{1em}{1em}", "l"},
      {"\\overbrace{xy}", "ggp"},
      {"x_i^2", "ggg"},
      {"\\pmb{x}", "gg"},
      {"\\href{u}{\\texttt{gap}}", "ggglll"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(display(lay(c.tex))), c.order) << c.tex;
  EXPECT_TRUE(display(empty_box()).empty());
}

TEST(MorvelLayoutDisplay, PositionsAndScales) {
  // The fraction bar sits on the axis: 0.25 above the baseline.
  const LayoutBox frac = lay("\\frac{a}{b}");
  const auto items = display(frac);
  const auto& bar = std::get<LineItem>(items[2]);
  EXPECT_NEAR(bar.y, frac.height - 0.25, 1e-9);
  EXPECT_NEAR(bar.thickness, 0.04, 1e-9);
  const auto& numer = std::get<GlyphItem>(items[0]);
  EXPECT_EQ(numer.font_name, "Math-Italic");
  EXPECT_NEAR(numer.size, 0.7, 1e-9);
  // Scale multiplies: a \displaystyle group in a subscript draws at 0.7 / 0.7.
  const auto sub = display(lay("x_{\\displaystyle a}"));
  EXPECT_NEAR(std::get<GlyphItem>(sub[1]).size, 1.0, 1e-9);
  // Superscript glyph sits sup_shift above the baseline.
  const LayoutBox sq = lay("x^2");
  const auto sqi = display(sq);
  EXPECT_NEAR(std::get<GlyphItem>(sqi[1]).y, sq.height - 0.363, 1e-9);
  // \pmb: the first copy 0.02 to the right of the second.
  const auto pmb = display(lay("\\pmb{x}"));
  EXPECT_NEAR(std::get<GlyphItem>(pmb[0]).x - std::get<GlyphItem>(pmb[1]).x, 0.02, 1e-9);
  // Two lines: baselines 1.2 apart.
  const auto lines = display(lay("a\\\\b"));
  EXPECT_NEAR(std::get<GlyphItem>(lines[1]).y - std::get<GlyphItem>(lines[0]).y, 1.2, 1e-9);
}

TEST(MorvelLayoutDisplay, DashedArrayRulesEndShort) {
  boxes::Array a;
  a.rows.push_back({});
  a.col_widths = {1.0};
  a.row_heights = {0.7};
  a.row_depths = {0.2};
  a.col_separators = {1, 2};
  a.hlines = {{false}, {}};
  a.rule_thickness = 0.05;
  a.content_width = 1.0;
  a.top = 0.7;
  const LayoutBox box = make_box(std::move(a), 1.0, 0.7, 0.2, kBlack);
  const auto items = display(box);
  // One top rule, then 0.2 dashes every 0.4 over a 0.9 height: 0, 0.4, 0.8 (last 0.1 long).
  ASSERT_EQ(kinds(items), "lrrr");
  EXPECT_NEAR(std::get<RectItem>(items[3]).y, 0.8, 1e-9);
  EXPECT_NEAR(std::get<RectItem>(items[3]).height, 0.1, 1e-9);
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

TEST(MorvelLayoutDisplay, ItemCountMatchesTheList) {
  for (const char* tex : {
           "", "x", "\\frac{a}{b}+\\sqrt[3]{x^2_i}", "\\left(\\frac ab\\middle|c\\right)", "\\sum\\limits_{i=0}^n x_i",
           "\\hat{x}\\widehat{abc}\\overrightarrow{AB}", "\\fbox{a}\\colorbox{red}{b}\\cancel{x}\\overline{y}\\underline{z}",
           "\\begin{array}{c|c:c}a&b&c\\\\\\hline d&e&f\\\\\\hdashline g&h&i\\end{array}",
           "\\begin{align}a&=b\\tag{1}\\\\c&=d\\end{align}", "\\begin{CD}A@>f>>B\\\\@VgVV@VVhV\\\\C@>>k>D\\end{CD}",
           "\\pmb{\\pmb{x+y}}", "\\xrightarrow[b]{a}\\Bigg|\\big\\{", "\\rule{1em}{2pt}\\textcircled{a}"}) {
    const LayoutBox box = lay(tex, kDisplayStyle);
    EXPECT_EQ(display_item_count(box), display(box).size()) << tex;
  }
}

// Each \pmb draws its body twice: 24 levels hold a few boxes but would flatten
// into 2^24 items. The count says so without building them.
TEST(MorvelLayoutDisplay, NestedBoldCountsWithoutFlattening) {
  std::string tex = "x";
  for (int i = 0; i < 10; ++i) tex = "\\pmb{" + tex + "}";
  const LayoutBox ten = lay(tex);
  EXPECT_EQ(display_item_count(ten), 1024u);
  EXPECT_EQ(display(ten).size(), 1024u);
  for (int i = 10; i < 24; ++i) tex = "\\pmb{" + tex + "}";
  EXPECT_EQ(display_item_count(lay(tex)), kMaxDisplayItems + 1);
  EXPECT_EQ(display_item_count(lay(tex), std::size_t{1} << 30), std::size_t{1} << 24);
}

}  // namespace
}  // namespace morvel
