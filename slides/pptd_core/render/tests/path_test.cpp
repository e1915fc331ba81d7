#include "pptd_core/render/path.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace pptd::render;

TEST(PptdRenderTransform, ComposeAndInvert) {
  const Transform t = Transform::translate(10, 0) * Transform::scale(2, 3);
  EXPECT_EQ(t.apply({1, 1}), (Point{12, 3}));
  auto inv = t.invert();
  ASSERT_TRUE(inv);
  const Point back = inv->apply({12, 3});
  EXPECT_FLOAT_EQ(back.x, 1);
  EXPECT_FLOAT_EQ(back.y, 1);
  EXPECT_FALSE(Transform::scale(0, 1).invert());
  const Point r = Transform::rotate(float(M_PI / 2)).apply({1, 0});
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.y, 1, 1e-6);  // clockwise on a y-down page
}

TEST(PptdRenderArc, EdgeCases) {
  Path same;
  same.move_to(5, 5);
  append_svg_arc(same, true, true, 5, 5, 100, 100, 0, 5, 5);
  EXPECT_EQ(same.verbs().size(), 1u);

  Path flat;
  flat.move_to(0, 0);
  append_svg_arc(flat, false, true, 0, 0, 0, 10, 0, 10, 0);
  EXPECT_EQ(flat.verbs().back(), Path::Verb::Line);

  // Radii too small: scaled up to a half ellipse ending at the end point. Pieces are
  // at most a quarter turn less 0.0001 rad, so half a turn takes three curves.
  Path half;
  half.move_to(0, 0);
  append_svg_arc(half, false, true, 0, 0, 1, 1, 0, 10, 0);
  ASSERT_EQ(half.verbs().size(), 4u);
  EXPECT_NEAR(half.points().back().x, 10, 1e-4);
  EXPECT_NEAR(half.points().back().y, 0, 1e-4);
  // Sweep set: positive angles, clockwise on a y-down page: over the top of the chord.
  EXPECT_LT(half.bounds()->y, -4.9);
  EXPECT_NEAR(half.bounds()->y + half.bounds()->h, 0, 1e-4);
  EXPECT_NEAR(half.points()[6].y, -4.3301, 1e-3);  // 120° of three 60° pieces

  Path quarter;
  quarter.move_to(10, 0);
  append_svg_arc(quarter, false, true, 10, 0, 10, 10, 0, 0, 10);
  EXPECT_EQ(quarter.verbs().size(), 3u);  // π/2 is just above the piece limit
  EXPECT_NEAR(quarter.points().back().x, 0, 1e-4);
  EXPECT_NEAR(quarter.points().back().y, 10, 1e-4);

  // Large arc with sweep on a small chord goes the long way round.
  Path big;
  big.move_to(0, 0);
  append_svg_arc(big, true, true, 0, 0, 10, 10, 0, 1, 0);
  EXPECT_EQ(big.verbs().size(), 5u);
  auto b = big.bounds();
  ASSERT_TRUE(b);
  EXPECT_LT(b->y, -15);
}
