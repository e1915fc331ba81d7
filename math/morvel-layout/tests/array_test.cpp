// Matrices, alignments and diagram grids: struts, rules, gaps, tags, sizes.
#include <gtest/gtest.h>

#include "morvel-layout/arrays.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::lay;
using testing::options_in;
using testing::parse_ok;

constexpr double kEps = 1e-9;

// The first Array box found in the tree.
const LayoutBox* find_array(const LayoutBox& b) {
  if (b.kind() == BoxKind::Array) return &b;
  if (const auto* h = b.get_if<boxes::HBox>())
    for (const auto& c : h->children)
      if (const LayoutBox* f = find_array(c)) return f;
  if (const auto* lr = b.get_if<boxes::LeftRight>(); lr && lr->body) return find_array(*lr->body);
  return nullptr;
}

const boxes::Array& array_of(const LayoutBox& root) {
  const LayoutBox* a = find_array(root);
  EXPECT_NE(a, nullptr);
  static const boxes::Array none;
  return a ? a->as<boxes::Array>() : none;
}

TEST(MorvelLayoutArrays, StrutsAndAxis) {
  const LayoutBox root = lay("\\begin{matrix}a&b\\\\c&d\\end{matrix}");
  const LayoutBox& box = *find_array(root);
  const auto& a = box.as<boxes::Array>();
  ASSERT_EQ(a.rows.size(), 2u);
  for (int r = 0; r < 2; ++r) {
    EXPECT_NEAR(a.row_heights[r], 0.84, kEps);
    EXPECT_NEAR(a.row_depths[r], 0.36, kEps);
  }
  EXPECT_NEAR(box.height, 2.4 / 2 + 0.25, kEps);
  EXPECT_NEAR(box.depth, 2.4 / 2 - 0.25, kEps);
  EXPECT_NEAR(a.top, box.height, kEps);
  EXPECT_NEAR(a.col_gap, 1.0, kEps);
  EXPECT_NEAR(a.rule_thickness, 0.04, kEps);
  EXPECT_NEAR(box.width, a.col_widths[0] + a.col_widths[1] + 1.0, kEps);

  // A short row is padded; its missing column takes no width from it.
  const LayoutBox padded_root = lay("\\begin{matrix}a&bbbb\\\\c\\end{matrix}");
  const auto& padded = array_of(padded_root);
  ASSERT_EQ(padded.rows[1].size(), 2u);
  EXPECT_EQ(padded.rows[1][1].kind(), BoxKind::Empty);
  EXPECT_NEAR(padded.col_widths[1], padded.rows[0][1].width, kEps);
  // No rows: nothing.
  nodes::Array empty;
  EXPECT_EQ(layout_array(empty, options_in(kTextStyle)).kind(), BoxKind::Empty);
}

TEST(MorvelLayoutArrays, RulesGapsAndSeparators) {
  // Two rules at one boundary add 0.04 + 0.2 to the row above; one adds nothing.
  const LayoutBox ruled_root = lay("\\begin{array}{c|c:c}a&b&c\\\\\\hline\\hline d&e&f\\\\\\hline g&h&i\\end{array}");
  const auto& ruled = array_of(ruled_root);
  EXPECT_NEAR(ruled.row_depths[0], 0.36 + 0.24, kEps);
  EXPECT_NEAR(ruled.row_depths[1], 0.36, kEps);
  ASSERT_EQ(ruled.hlines.size(), 4u);
  EXPECT_EQ(ruled.hlines[1].size(), 2u);
  EXPECT_EQ(ruled.col_separators, (std::vector<std::uint8_t>{2, 0, 1, 2}));

  // A row gap of 1em raises that row's depth to the strut depth + 1.
  const LayoutBox gapped_root = lay("\\begin{matrix}a\\\\[1em]b\\\\[-2em]c\\\\[0em]d\\end{matrix}");
  const auto& gapped = array_of(gapped_root);
  EXPECT_NEAR(gapped.row_depths[0], 1.36, kEps);
  EXPECT_NEAR(gapped.row_depths[1], 0.36, kEps);
  EXPECT_NEAR(gapped.row_depths[2], 0.36, kEps);

  const LayoutBox align_root = lay("\\begin{aligned}a&=b\\\\c&=d\\end{aligned}");
  const auto& align = array_of(align_root);
  EXPECT_NEAR(align.col_gap, 3.0 / 18, kEps);
  EXPECT_EQ(align.col_aligns[0], 'r');
  EXPECT_EQ(align.col_aligns[1], 'l');
  const LayoutBox alignat_root = lay("\\begin{alignedat}{2}a&=b&c&=d\\end{alignedat}");
  const auto& alignat = array_of(alignat_root);
  EXPECT_NEAR(alignat.col_gap, 0, kEps);
  // Jot under every row of the aligned forms.
  EXPECT_GE(align.row_depths[0], 0.36 + 0.3 - kEps);
  const LayoutBox cases_root = lay("\\begin{cases}a&b\\\\c&d\\end{cases}");
  const auto& cases = array_of(cases_root);
  EXPECT_EQ(cases.col_aligns[0], 'l');
  EXPECT_EQ(cases.col_aligns[1], 'l');
}

TEST(MorvelLayoutArrays, Tags) {
  const LayoutBox root = lay("\\begin{align}a&=b\\tag{1}\\\\c&=d\\tag{22}\\end{align}", kDisplayStyle);
  const LayoutBox& box = *find_array(root);
  const auto& a = box.as<boxes::Array>();
  ASSERT_EQ(a.tags.size(), 2u);
  ASSERT_TRUE(a.tags[0]);
  ASSERT_TRUE(a.tags[1]);
  EXPECT_NEAR(a.tag_width, std::max(a.tags[0]->width, a.tags[1]->width), kEps);
  EXPECT_NEAR(a.tag_gap, 1.0, kEps);
  EXPECT_NEAR(box.width, a.tag_width + a.content_width + 1.0, kEps);
  // The tags are drawn.
  bool saw_tag_digit = false;
  for (const auto& item : testing::display(root))
    if (const auto* g = std::get_if<GlyphItem>(&item); g && g->code_point == '2') saw_tag_digit = true;
  EXPECT_TRUE(saw_tag_digit);

  // Unnumbered rows add no gap.
  const LayoutBox plain_root = lay("\\begin{align*}a&=b\\end{align*}", kDisplayStyle);
  const auto& plain = array_of(plain_root);
  EXPECT_EQ(plain.tag_gap, 0);
  EXPECT_EQ(plain.tag_width, 0);
}

TEST(MorvelLayoutArrays, DiagramGrid) {
  const LayoutOptions text = options_in(kTextStyle);
  const double xh = font_params(kTextStyle).xHeight;
  const LayoutBox one_root = lay("\\begin{CD}A\\end{CD}");
  const auto& one = array_of(one_root);
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_GE(one.row_heights[0], 2.1 * xh - kEps);
  EXPECT_GE(one.row_depths[0], 0.9 * xh + 0.3 - kEps);
  EXPECT_NEAR(one.col_gap, 0.5, kEps);

  // A wide label widens its column; the arrow is laid out again at that width.
  const LayoutBox sq = lay("\\begin{CD}A@>{\\text{a long label}}>>B\\\\@VVV@VVV\\\\C@>>>D\\end{CD}");
  const auto& g = array_of(sq);
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_GT(g.col_widths[1], 3.0);
  EXPECT_NEAR(g.rows[0][1].width, g.col_widths[1], 1e-9);
  EXPECT_NEAR(g.rows[2][1].width, g.col_widths[1], 1e-9);
  // Vertical arrows are stretched to their row's height and depth.
  const LayoutBox& down = g.rows[1][0];
  const double row_total = g.row_heights[1] + g.row_depths[1] - 3.0 / font_params(kTextStyle).ptPerEm;
  EXPECT_NEAR(down.height + down.depth, row_total, 1e-9);
  double width = 0.5 * 2;
  for (double w : g.col_widths) width += w;
  EXPECT_NEAR(g.content_width, width, kEps);
  (void)text;
  nodes::Array none;
  none.commutative_diagram = true;
  EXPECT_EQ(layout_cd_grid(none, text).kind(), BoxKind::Empty);
}

}  // namespace
}  // namespace morvel
