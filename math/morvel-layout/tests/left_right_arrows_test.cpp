// \left...\right sizing, \middle, extensible arrows and diagram arrows.
#include <gtest/gtest.h>

#include "morvel-layout/cd_arrows.hpp"
#include "morvel-layout/extensible_arrows.hpp"
#include "morvel-layout/left_right.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::lay;
using testing::options_in;
using testing::parse_ok;
using testing::single;

constexpr double kEps = 1e-9;

TEST(MorvelLayoutLeftRight, SizeFollowsTheBody) {
  // x: delta = max(0.43056 - 0.25, 0 + 0.25) = 0.25.
  EXPECT_NEAR(left_right_size(0.43056, 0, kTextStyle), 0.4505, kEps);
  // delta 1.2: max(2.1624, 1.9, 2.4): never shorter than the body.
  EXPECT_NEAR(left_right_size(1.45, 0.95, kTextStyle), 2.4, kEps);
  EXPECT_NEAR(left_right_size(3.0, 0, kTextStyle), 2 * 2.75 - 0.5, kEps);

  const LayoutBox small = single(lay("\\left(x\\right)"));
  ASSERT_EQ(small.kind(), BoxKind::LeftRight);
  const auto& lr = small.as<boxes::LeftRight>();
  EXPECT_EQ(lr.left->as<boxes::Glyph>().font, 7);
  EXPECT_NEAR(small.width, lr.left->width + lr.body->width + lr.right->width, kEps);

  // A tall body gets a stacked parenthesis centred on the axis.
  const LayoutBox tall = single(lay("\\left(\\rule{1pt}{5em}\\right)", kDisplayStyle));
  const auto& t = tall.as<boxes::LeftRight>();
  const double s = left_right_size(t.body->height, t.body->depth, kDisplayStyle);
  EXPECT_EQ(t.left->kind(), BoxKind::Raise);
  EXPECT_NEAR(t.left->height + t.left->depth, s, 1e-6);
  EXPECT_NEAR(t.left->height - t.left->depth, 2 * 0.25, 1e-6);
  // An empty delimiter is a zero kern.
  EXPECT_EQ(single(lay("\\left.x\\right.")).as<boxes::LeftRight>().left->kind(), BoxKind::Kern);
}

TEST(MorvelLayoutLeftRight, MiddleIsBuiltToTheOuterSize) {
  const LayoutBox box = single(lay("\\left(\\frac{a}{b}\\middle|\\frac{\\frac{c}{d}}{e}\\right)", kDisplayStyle));
  const auto& lr = box.as<boxes::LeftRight>();
  const double outer = lr.left->height + lr.left->depth;
  // Find the middle bar in the body.
  const LayoutBox* bar = nullptr;
  for (const auto& c : lr.body->as<boxes::HBox>().children)
    if (c.kind() == BoxKind::Path) bar = &c;
  ASSERT_NE(bar, nullptr);
  // The bar rounds up to whole units; it is built for the same target as the
  // parentheses, so it is at least that tall.
  EXPECT_GE(bar->height + bar->depth, outer - 1e-9);
  const NodeList group = parse_ok("\\left(a\\middle|b\\right)");
  EXPECT_TRUE(contains_middle(group[0].as<nodes::LeftRight>().body, kTextStyle));
  // A nested group's \middle belongs to the nested group.
  const NodeList nested = parse_ok("\\left(\\left(a\\middle|b\\right)\\right)");
  EXPECT_FALSE(contains_middle(nested[0].as<nodes::LeftRight>().body, kTextStyle));
  // Math choices follow the style.
  const NodeList choice = parse_ok("\\left(\\mathchoice{a}{\\middle|}{b}{c}x^{\\mathchoice{a}{b}{\\middle|}{c}}\\right)");
  const NodeList& body = choice[0].as<nodes::LeftRight>().body;
  EXPECT_TRUE(contains_middle(body[0], kTextStyle));
  EXPECT_FALSE(contains_middle(body[0], kDisplayStyle));
  // The superscript is looked at in its own (script) style.
  EXPECT_TRUE(contains_middle(body[1], kTextStyle));
  EXPECT_FALSE(contains_middle(body[1], kScriptStyle));
}

// Every level of nested groups with a \middle used to lay everything inside
// it out twice: 40 levels were 2^40 layouts and never finished.
TEST(MorvelLayoutLeftRight, NestedMiddlesLayOutInLinearTime) {
  constexpr int kLevels = 40;
  std::string tex;
  for (int i = 0; i < kLevels; ++i) tex += "\\left(\\middle|";
  tex += "x";
  for (int i = 0; i < kLevels; ++i) tex += "\\right)";
  const LayoutBox box = lay(tex);
  // Walk down the groups: each middle bar is built to its own group's size.
  const LayoutBox* group = &single(box);
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_EQ(group->kind(), BoxKind::LeftRight) << level;
    const auto& lr = group->as<boxes::LeftRight>();
    const auto& body = lr.body->as<boxes::HBox>().children;
    ASSERT_EQ(body.size(), 2u) << level;
    EXPECT_NEAR(body[0].height + body[0].depth, lr.left->height + lr.left->depth, 1e-6) << level;
    group = &single(body[1]);
  }
  EXPECT_EQ(group->kind(), BoxKind::Glyph);
}

TEST(MorvelLayoutArrows, ExtensibleArrowWidths) {
  const LayoutOptions text = options_in(kTextStyle);
  // Empty label: the arrow's minimum width.
  const LayoutBox bare = single(lay("\\xrightarrow{}"));
  ASSERT_EQ(bare.kind(), BoxKind::OpLimits);
  EXPECT_NEAR(bare.width, 1.469, kEps);
  EXPECT_NEAR(single(lay("\\xLeftarrow{}")).width, 1.526, kEps);
  EXPECT_NEAR(single(lay("\\xmapsto{}")).width, 1.5, kEps);

  // A label 2 em wide (in its own em) in text style: 0.7 x 3 = 2.1.
  const LayoutBox wide = single(lay("\\xrightarrow{\\kern2em}"));
  const auto& o = wide.as<boxes::OpLimits>();
  ASSERT_TRUE(o.over);
  EXPECT_NEAR(o.over->width, 2.0, 1e-6);
  EXPECT_NEAR(wide.width, 2.1, 1e-6);
  EXPECT_NEAR(o.over_scale, 0.7, kEps);
  EXPECT_NEAR(o.base_shift, -0.25, kEps);
  EXPECT_NEAR(o.over_gap, 0.111, kEps);
  EXPECT_NEAR(o.base->width, wide.width, kEps);
  // Script style: 0.5 / 0.7 scale.
  const LayoutBox script = single(lay("\\xrightarrow{\\kern2em}", kScriptStyle));
  EXPECT_NEAR(script.as<boxes::OpLimits>().over_scale, 0.5 / 0.7, kEps);

  // The lower label can set the width and adds to the depth.
  const LayoutBox both = single(lay("\\xrightarrow[\\kern3em]{a}"));
  const auto& ob = both.as<boxes::OpLimits>();
  ASSERT_TRUE(ob.under);
  EXPECT_NEAR(both.width, 0.7 * (ob.under->width + 1), 1e-6);
  const double v = ob.base->height;
  EXPECT_NEAR(both.depth, 0.7 * (ob.under->height + ob.under->depth) + (v - 0.25) + 0.111, 1e-9);
  EXPECT_NEAR(both.height, v + 0.25 + 0.111 + 0.7 * (ob.over->height + ob.over->depth), 1e-9);

  // Arrows without a shape fall back to the stroked substitute (half height 0.15).
  const StretchyBox sb = stretchy_box("\\nothing", 2.0);
  EXPECT_DOUBLE_EQ(sb.half_height, 0.15);
  EXPECT_FALSE(sb.filled);
  EXPECT_FALSE(sb.commands.empty());
  (void)text;
}

TEST(MorvelLayoutArrows, DiagramArrows) {
  const LayoutOptions text = options_in(kTextStyle);
  const auto arrow = [](const char* kind, bool labels) {
    nodes::CdArrow a;
    a.arrow_kind = kind;
    if (labels) {
      a.first_label = NodeBox(make_node(nodes::MathOrd{"f"}, Mode::math));
      a.second_label = NodeBox(make_node(nodes::MathOrd{"g"}, Mode::math));
    }
    return a;
  };
  // A fixed length is kept exactly; a wider cell centres it.
  const LayoutBox right = layout_cd_arrow(arrow("right", true), text, 2.5, 0);
  EXPECT_NEAR(right.width, 2.5, kEps);
  const LayoutBox centred = layout_cd_arrow(arrow("right", true), text, 2.5, 3.5);
  ASSERT_EQ(centred.kind(), BoxKind::HBox);
  EXPECT_NEAR(centred.width, 3.5, kEps);
  EXPECT_NEAR(centred.as<boxes::HBox>().children[0].width, 0.5, kEps);
  // Without a length: the diagram arrow's minimum of 3 em.
  EXPECT_NEAR(layout_cd_arrow(arrow("left", false), text, 0, 0).width, 3.0, kEps);
  EXPECT_EQ(layout_cd_arrow(arrow("none", false), text, 0, 0).kind(), BoxKind::Empty);

  // Labels in the next smaller style, scaled back.
  const ParseNode f = make_node(nodes::MathOrd{"f"}, Mode::math);
  const LayoutBox label = layout_cd_label(f, text);
  ASSERT_EQ(label.kind(), BoxKind::Scaled);
  EXPECT_NEAR(label.as<boxes::Scaled>().factor, 0.7, kEps);
  EXPECT_NE(layout_cd_label(f, options_in(kScriptScriptStyle)).kind(), BoxKind::Scaled);

  // Vertical arrows with empty labels take no label kerns: the box is the
  // arrow's own width and nothing reaches past it.
  nodes::CdArrow up = arrow("up", false);
  up.first_label = NodeBox(make_node(nodes::OrdGroup{}, Mode::math));
  up.second_label = NodeBox(make_node(nodes::OrdGroup{}, Mode::math));
  const LayoutBox v = layout_cd_arrow(up, text, 0, 2.0);
  double reach = 0;
  for (const auto& c : v.as<boxes::HBox>().children) reach += c.width;
  EXPECT_NEAR(reach, v.width, kEps);
  EXPECT_NEAR(v.width, 2.0, kEps);
  // With a visible label the label and a 0.11 kern come first.
  const LayoutBox labelled = layout_cd_arrow(arrow("down", true), text, 0, 0);
  const auto& kids = labelled.as<boxes::HBox>().children;
  ASSERT_GE(kids.size(), 5u);
  EXPECT_EQ(kids[0].kind(), BoxKind::Raise);
  EXPECT_NEAR(kids[1].width, 0.11, kEps);
  double sum = 0;
  for (const auto& c : kids) sum += c.width;
  EXPECT_NEAR(sum, labelled.width, kEps);
  // Label centres meet the arrow's.
  const auto& raised = kids[0].as<boxes::Raise>();
  const double lm = raised.body->height - raised.body->depth;
  EXPECT_NEAR(raised.raise, ((labelled.height - labelled.depth) - lm) / 2, kEps);

  // A vertical arrow of length 1 in text style: depth 0.25, height 0.75, the
  // turned shape 0.522 wide; without a length it is 1.8 high.
  const LayoutBox v1 = layout_cd_vertical_arrow(true, text, 1.0);
  EXPECT_NEAR(v1.depth, 0.25, kEps);
  EXPECT_NEAR(v1.height, 0.75, kEps);
  EXPECT_NEAR(v1.width, 0.522, kEps);
  const LayoutBox up18 = layout_cd_arrow(arrow("up", false), text, 0, 0);
  EXPECT_NEAR(up18.height + up18.depth, 1.8, kEps);

  // Double bars: a tall double bar for a fixed length, else \Vert at 1.8.
  const LayoutBox eq = layout_cd_arrow(arrow("vert_eq", false), text, 1.0, 0);
  EXPECT_NEAR(eq.height + eq.depth, 2.0, kEps);
}

}  // namespace
}  // namespace morvel
