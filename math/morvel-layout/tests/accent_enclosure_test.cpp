// Accents (glyph, outline, stretchy, circled) and enclosures (\phase,
// \angl, \cancel and kin, \sout).
#include <gtest/gtest.h>

#include "morvel-layout/accents.hpp"
#include "morvel-layout/enclosures.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::display;
using testing::lay;
using testing::options_in;
using testing::single;

constexpr double kEps = 1e-9;

TEST(MorvelLayoutAccents, GlyphAccents) {
  const double X = font_params(kTextStyle).xHeight;
  const LayoutBox hat = single(lay("\\hat x"));
  ASSERT_EQ(hat.kind(), BoxKind::Accent);
  const auto& h = hat.as<boxes::Accent>();
  const double v = h.accent->height, w = h.accent->depth;
  EXPECT_NEAR(h.accent_raise, w + std::max(v - 0.35, 0.0), kEps);
  EXPECT_GE(hat.height, 0.78056 - kEps);

  const LayoutBox acute = single(lay("\\acute A"));
  const auto& a = acute.as<boxes::Accent>();
  EXPECT_NEAR(a.accent_raise, a.accent->depth + std::max(a.accent->height - 0.35, 0.0) + (0.68333 - X), kEps);
  EXPECT_NEAR(acute.height, std::max(0.68333, std::min(a.accent->height, 0.35) + a.accent_raise), kEps);

  const LayoutBox bar = single(lay("\\bar x"));
  EXPECT_NEAR(bar.as<boxes::Accent>().accent_raise,
              std::max(bar.as<boxes::Accent>().accent->depth + 0.43056 - 0.12, 0.0), kEps);

}

TEST(MorvelLayoutAccents, WideAndStretchyAccents) {
  const LayoutBox one = single(lay("\\widehat{i}"));
  EXPECT_NEAR(one.as<boxes::Accent>().accent->depth, 0.24, kEps);
  // A base narrower than 0.5 still gets an accent 0.5 wide.
  EXPECT_NEAR(one.as<boxes::Accent>().accent->width, 0.5, kEps);
  const LayoutBox seven = single(lay("\\widehat{abcdefg}"));
  EXPECT_NEAR(seven.as<boxes::Accent>().accent->depth, 0.42, kEps);
  EXPECT_NEAR(seven.as<boxes::Accent>().accent_raise, seven.as<boxes::Accent>().body->height + 0.065, kEps);
  EXPECT_NEAR(single(lay("\\widetilde{abc}")).as<boxes::Accent>().accent->depth, 0.286, kEps);

  const LayoutBox arrow = single(lay("\\overrightarrow{i}"));
  const auto& ar = arrow.as<boxes::Accent>();
  EXPECT_NEAR(ar.accent->width, 0.5, kEps);
  const double v = ar.accent->height;
  EXPECT_NEAR(ar.accent_raise, ar.body->height + 0.26, kEps);
  EXPECT_NEAR(arrow.height, ar.body->height + 0.26 + v, kEps);

  const LayoutBox under = single(lay("\\underleftarrow{abc}"));
  const auto& ua = under.as<boxes::Accent>();
  EXPECT_TRUE(ua.is_under);
  EXPECT_NEAR(under.depth, ua.body->depth + 2 * ua.accent->height + 0.26, kEps);

  // \Overrightarrow: the double arrow of the overRightarrow row, 0.21 above.
  const LayoutBox dbl = single(lay("\\Overrightarrow{AB}"));
  const auto& da = dbl.as<boxes::Accent>();
  EXPECT_NEAR(da.accent_raise, da.body->height + 0.21, kEps);
  const auto shape = stretchy_shape("overRightarrow", da.accent->width);
  if (shape) {
    EXPECT_EQ(da.accent->as<boxes::Path>().commands, shape->first);
    EXPECT_TRUE(da.accent->as<boxes::Path>().filled);
    EXPECT_NEAR(da.accent->height, 0.28, kEps);
  }

  // \textcircled of nothing is a circle of radius 0.35.
  const LayoutBox circled = single(lay("\\textcircled{}"));
  ASSERT_EQ(circled.kind(), BoxKind::HBox);
  EXPECT_NEAR(circled.width, 0.7, kEps);
  EXPECT_EQ(circled.as<boxes::HBox>().children[0].as<boxes::Path>().commands.size(), 6u);
}

TEST(MorvelLayoutEnclosures, CancelAndStrikeOut) {
  // One letter: 0.2 above and below, nothing sideways.
  const LayoutBox one = single(lay("\\cancel{x}"));
  const auto& kids = one.as<boxes::HBox>().children;
  const LayoutBox& lines = kids[0];
  const LayoutBox x = single(lay("x"));
  EXPECT_NEAR(lines.height, x.height + 0.2, kEps);
  EXPECT_NEAR(lines.width, x.width, kEps);
  EXPECT_NEAR(one.width, x.width, kEps);

  // A group: 0.2 sideways, and the body is drawn where the box is.
  const LayoutBox group = single(lay("\\cancel{abc}"));
  const auto& g = group.as<boxes::HBox>().children;
  const auto& cmds = g[0].as<boxes::Path>().commands;
  EXPECT_NEAR(cmds[0].v[0], -0.2, kEps);
  const LayoutBox plain = lay("abc");
  EXPECT_NEAR(cmds[1].v[0], plain.width + 0.2, kEps);
  double glyph_x_cancelled = -1, glyph_x_plain = -1;
  for (const auto& item : display(group))
    if (const auto* gl = std::get_if<GlyphItem>(&item); gl && glyph_x_cancelled < 0) glyph_x_cancelled = gl->x;
  for (const auto& item : display(plain))
    if (const auto* gl = std::get_if<GlyphItem>(&item); gl && glyph_x_plain < 0) glyph_x_plain = gl->x;
  EXPECT_NEAR(glyph_x_cancelled, glyph_x_plain, kEps);
  double children = 0;
  for (const auto& c : g) children += c.width;
  EXPECT_NEAR(children, group.width, kEps);

  EXPECT_EQ(single(lay("\\xcancel{ab}")).as<boxes::HBox>().children[0].as<boxes::Path>().commands.size(), 4u);
  const LayoutBox sout = single(lay("\\sout{ab}"));
  const auto& s = sout.as<boxes::HBox>().children[0].as<boxes::Path>().commands;
  EXPECT_NEAR(s[0].v[1], -font_params(kTextStyle).xHeight / 2, kEps);
  EXPECT_NEAR(s[1].v[0], sout.width, kEps);
}

TEST(MorvelLayoutEnclosures, PhaseAndAngle) {
  // Body 0.7 high, 0.2 deep.
  const LayoutBox phase = single(lay("\\phase{\\rule[-0.2em]{1em}{0.9em}}"));
  ASSERT_EQ(phase.kind(), BoxKind::HBox);
  const double lw = 0.06, cl = 0.35 * font_params(kTextStyle).xHeight, ah = cl + lw + 0.9;
  EXPECT_NEAR(ah, 1.11085, 1e-5);
  EXPECT_NEAR(phase.depth, cl + lw + 0.2, kEps);
  EXPECT_NEAR(phase.width, 1 + lw + ah / 2, kEps);
  const auto& angle = phase.as<boxes::HBox>().children[0].as<boxes::Path>().commands;
  ASSERT_EQ(angle.size(), 7u);
  const double k = ah / 1110;
  EXPECT_NEAR(angle[2].v[0], k * 555, kEps);
  EXPECT_NEAR(angle[2].v[1], -0.7, 1e-9);

  const LayoutBox angl = single(lay("\\angl{n}"));
  ASSERT_EQ(angl.kind(), BoxKind::PathOverlay);
  const LayoutBox& n = *angl.as<boxes::PathOverlay>().body;
  EXPECT_NEAR(angl.width, std::max(n.width, 0.3), kEps);
  EXPECT_NEAR(angl.height, n.height + 0.1, kEps);
  EXPECT_NEAR(angl.as<boxes::PathOverlay>().commands[2].v[1], n.depth + 0.3, kEps);
}

}  // namespace
}  // namespace morvel
