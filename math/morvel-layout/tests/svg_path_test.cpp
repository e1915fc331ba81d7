// Path text reading, the stretchy table, clipping and the fixed shapes.
#include <gtest/gtest.h>

#include <sstream>

#include "morvel-layout/svg_path.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using P = PathCommand;

std::string show(const std::vector<PathCommand>& cs) {
  std::ostringstream os;
  for (const auto& c : cs) {
    os << "MLCQZ"[c.tag];
    for (int i = 0; i < c.coordinate_count(); ++i) os << (i ? "," : "") << c.v[i];
    os << " ";
  }
  return os.str();
}

TEST(MorvelSvgPath, ReadsPathTextTheWayTheDataWasWritten) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"M10 20 30 40z", "M10,20 L30,40 Z "},
      // After a close a relative move starts from the subpath start.
      {"m10 10 h5 v5 z m1 1", "M10,10 L15,10 L15,15 Z M11,11 "},
      {"M 5", "M5,0 "},
      // The arc letter takes one number with it; the rest repeat the move as lines.
      {"M0 0 A 1 1 0 0 1 5 5", "M0,0 L1,0 L0,1 L5,5 "},
      // A second point starts the next number; a minus splits numbers.
      {"M1.5.5L10-5", "M1.5,0.5 L10,-5 "},
      // No exponents: 1e5 is 1, the letter e (skipping 5), then 2 repeats the move as a line.
      {"M1e5 2", "M1,0 L2,0 "},
      {"M1e5", "M1,0 "},
      // A lone minus is no number; a trailing minus separates.
      {"M - 3 4-", "M3,4 "},
      {"M1,2,3,4", "M1,2 L3,4 "},
      // Relative curves take every point from the current point.
      {"M10 10 c1 1 2 2 3 3 q1 1 2 2", "M10,10 C11,11,12,12,13,13 Q14,14,15,15 "},
      // S takes the current point as its first control point, not a reflection.
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6", "M0,0 C1,1,2,2,3,3 C3,3,5,5,6,6 "},
      {"M1 1 s1 0 2 2", "M1,1 C1,1,2,1,3,3 "},
      {"M1 1 H5 V7 h-1 v-1 L0 0 l2 2", "M1,1 L5,1 L5,7 L4,7 L4,6 L0,0 L2,2 "},
      // Numbers after a close repeat a move; after m they repeat l.
      {"M1 1 Z 4 5 m1 1 2 2", "M1,1 Z M4,5 M5,6 L7,8 "},
      // A missing argument is 0 and consumes nothing.
      {"M3 L", "M3,0 L0,0 "},
      {"", ""},
      {"x 9", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_svg_path(c.text)), c.expected) << c.text;
}

TEST(MorvelSvgPath, StretchyTableLookup) {
  const auto a = stretchy_data("\\\\xrightarrow");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->pieces.size(), 1u);
  EXPECT_EQ(a->pieces[0], "rightarrow");
  EXPECT_DOUBLE_EQ(a->min_width, 1.469);
  EXPECT_EQ(a->view_box_height, 522);
  EXPECT_EQ(a->align, StretchyAlign::x_max);
  const auto brace = stretchy_data("overbrace");
  ASSERT_TRUE(brace);
  EXPECT_EQ(brace->pieces.size(), 3u);
  EXPECT_DOUBLE_EQ(brace->min_width, 0.888);
  EXPECT_EQ(brace->view_box_height, 548);
  EXPECT_EQ(stretchy_data("underbracket")->view_box_height, 410);
  EXPECT_EQ(stretchy_data("xrightleftarrows")->view_box_height, 901);
  // Exact, case-sensitive: the table row is overRightarrow.
  EXPECT_FALSE(stretchy_data("Overrightarrow"));
  EXPECT_TRUE(stretchy_data("overRightarrow"));
  EXPECT_FALSE(stretchy_data("nothing"));
}

TEST(MorvelSvgPath, ClipTable) {
  struct Case {
    const char* name;
    std::vector<PathCommand> in;
    double x0, x1, y0, y1;
    const char* expected;
  };
  const Case cases[] = {
      {"inside square kept, closed by the window's edges",
       {P::move(1, 1), P::line(2, 1), P::line(2, 2), P::line(1, 2), P::closed()}, 0, 10, 0, 10,
       "M1,1 L2,1 L2,2 L1,2 L1,1 "},
      {"wide bar cut to the window",
       {P::move(0, 0), P::line(400, 0), P::line(400, 1), P::line(0, 1), P::closed()}, 0, 2, -5, 5,
       "M0,0 L2,0 L2,1 L0,1 L0,0 "},
      {"leaving and coming back joins exit and re-entry",
       {P::move(0, 0), P::line(5, 0), P::line(5, 1), P::line(1, 1), P::line(1, 2), P::line(0, 2)}, 0, 2, -1, 3,
       "M0,0 L2,0 L2,1 L1,1 L1,2 L0,2 L0,0 "},
      {"a polygon of one point is dropped", {P::move(1, 1), P::move(3, 3), P::line(4, 4)}, 0, 10, 0, 10,
       "M3,3 L4,4 L3,3 "},
      {"wholly outside gives nothing", {P::move(20, 20), P::line(30, 20), P::line(30, 30)}, 0, 10, 0, 10, ""},
      {"edge along the window side is kept", {P::move(0, 0), P::line(0, 5)}, 0, 10, 0, 10, "M0,0 L0,5 L0,0 "},
      {"edge just outside a side is dropped", {P::move(-0.5, 0), P::line(-0.5, 5), P::line(3, 5)}, 0, 10, 0, 10,
       "M0,5 L3,5 L0,0.714286 "},
      {"a sliver shorter than the threshold is dropped", {P::move(-1, 0), P::line(1e-10 - 1 + 1, 0)}, 0.0, 10, -1, 1,
       ""},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    os.precision(6);
    const auto out = clip_path(c.in, c.x0, c.x1, c.y0, c.y1);
    for (const auto& cmd : out) EXPECT_TRUE(cmd.tag == P::move_to || cmd.tag == P::line_to) << c.name;
    os << show(out);
    EXPECT_EQ(os.str(), c.expected) << c.name;
  }
}

TEST(MorvelSvgPath, ClipFlattensCurvesInSixteenSteps) {
  const std::vector<PathCommand> curve{P::move(0, 0), P::cubic(0, 1, 1, 1, 1, 0), P::quad(2, 1, 2, 0)};
  const auto out = clip_path(curve, -10, 10, -10, 10);
  // One polygon of 33 points: 33 edges, each a line to its end after the move.
  ASSERT_EQ(out.size(), 34u);
  EXPECT_EQ(out[0], P::move(0, 0));
  const double t = 1.0 / 16, u = 1 - t;
  EXPECT_DOUBLE_EQ(out[1].v[0], 3 * u * t * t + t * t * t);
  EXPECT_DOUBLE_EQ(out[1].v[1], 3 * u * u * t + 3 * u * t * t);
  EXPECT_EQ(out[16], P::line(1, 0));
  EXPECT_EQ(out[32], P::line(2, 0));
  EXPECT_EQ(out[33], P::line(0, 0));
}

TEST(MorvelSvgPath, ScalingAndFitting) {
  std::vector<PathCommand> p{P::move(1000, 500), P::cubic(0, 0, 200, 400, 1000, 1000), P::closed()};
  scale_path_units(p);
  EXPECT_EQ(show(p), "M1,0.5 C0,0,0.2,0.4,1,1 Z ");
  auto fitted = p;
  fit_path_height(fitted, 1000, 0.75, 1.25);
  EXPECT_EQ(show(fitted), "M1,0.25 C0,-0.75,0.2,0.05,1,1.25 Z ");
  // H = 0 only shifts y by -h.
  auto shifted = p;
  fit_path_height(shifted, 0, 0.5, 7);
  EXPECT_EQ(show(shifted), "M1,0 C0,-0.5,0.2,-0.1,1,0.5 Z ");
  EXPECT_EQ(show(parse_scaled_path("M1062 239 L531 0", 1062, 239, 2, 0.24)), "M2,0.24 L1,0 ");
  std::vector<PathCommand> a{P::move(0, 0)}, b{P::line(1, 1), P::closed()};
  append_path(a, std::move(b));
  EXPECT_EQ(show(a), "M0,0 L1,1 Z ");
  EXPECT_TRUE(b.empty());
}

TEST(MorvelSvgPath, GroupBraceOutline) {
  const auto over = group_brace_path(true, 2.0);
  ASSERT_EQ(over.size(), 13u);
  EXPECT_EQ(over[0], P::move(0.435, 0.08));
  EXPECT_EQ(over[4], P::line(0, 0.219));
  EXPECT_EQ(over[6], P::line(2 - 0.435, 0));
  EXPECT_EQ(over[12].tag, P::close);
  EXPECT_DOUBLE_EQ(over[11].v[4], 2 - 0.435);
  // A narrow brace shrinks its end caps to half the width.
  const auto under = group_brace_path(false, 0.5);
  EXPECT_EQ(under[0], P::move(0.25, 0.262));
  EXPECT_DOUBLE_EQ(under[1].v[0], 64 * 0.25 / 435);
  EXPECT_DOUBLE_EQ(under[5].v[5], 0.342);
}

TEST(MorvelSvgPath, StrokedArrowSubstitutes) {
  EXPECT_EQ(show(stroked_arrow_substitute("\\xleftarrow", 2)),
            "M0.105,-0.255 L0,-0.15 L0.105,-0.045 M0,-0.15 L2,-0.15 ");
  EXPECT_EQ(show(stroked_arrow_substitute("\\xhookleftarrow", 2)),
            "M0.105,-0.255 L0,-0.15 L0.105,-0.045 M0,-0.15 L2,-0.15 Q2.105,-0.15,2.105,-0.045 ");
  EXPECT_EQ(show(stroked_arrow_substitute("\\xhookrightarrow", 1)),
            "M-0.105,-0.255 Q-0.105,-0.15,0,-0.15 L1,-0.15 M0.895,-0.255 L1,-0.15 L0.895,-0.045 ");
  EXPECT_EQ(stroked_arrow_substitute("\\overleftrightarrow", 1).size(), 8u);
  EXPECT_EQ(show(stroked_arrow_substitute("\\xlongequal", 1)), "M0,-0.19 L1,-0.19 M0,-0.11 L1,-0.11 ");
  EXPECT_EQ(show(stroked_arrow_substitute("\\underlinesegment", 1)), "M0,-0.15 L1,-0.15 ");
  EXPECT_EQ(show(stroked_arrow_substitute("\\xrightharpoondown", 1)),
            "M0,-0.15 L1,-0.15 M0.895,-0.045 L1,-0.15 ");
  EXPECT_EQ(show(stroked_arrow_substitute("\\xleftharpoonup", 1)), "M0.105,-0.255 L0,-0.15 L1,-0.15 ");
  EXPECT_EQ(stroked_arrow_substitute("\\xtofrom", 1).size(), 10u);
  EXPECT_EQ(stroked_arrow_substitute("\\xrightleftharpoons", 1).size(), 8u);
  EXPECT_EQ(show(stroked_arrow_substitute("\\Overrightarrow", 1)),
            "M0,-0.15 L1,-0.15 M0.895,-0.255 L1,-0.15 L0.895,-0.045 ");
}

TEST(MorvelSvgPath, TallBarRoundsUpToWholeUnits) {
  const LayoutOptions text = testing::options_in(kTextStyle);
  // x = 2.2: three units, extension 1000.
  const LayoutBox bar = tall_bar(false, false, 2.2, text);
  ASSERT_NE(bar.get_if<boxes::Path>(), nullptr);
  EXPECT_DOUBLE_EQ(bar.width, 0.333);
  EXPECT_DOUBLE_EQ(bar.depth, 1.5 - 0.25);
  EXPECT_DOUBLE_EQ(bar.height, 3.0 - 1.25);
  const auto& cmds = bar.as<boxes::Path>().commands;
  // The outline (1200 + 1000 units) is fitted to the box: it reaches from the
  // top (-1.75) to the bottom (1.25).
  const double k = 3.0 / 2.2;
  EXPECT_NEAR(cmds[0].v[1], 0.015 * k - 1.75, 1e-12);
  EXPECT_NEAR(cmds[3].v[1], (0.015 + 2.17) * k - 1.75, 1e-12);
  double top = 0, bottom = 0;
  for (const auto& c : cmds)
    for (int i = 1; i < c.coordinate_count(); i += 2) {
      top = std::min(top, c.v[i]);
      bottom = std::max(bottom, c.v[i]);
    }
  EXPECT_NEAR(top, -1.75, 1e-12);
  EXPECT_NEAR(bottom, 1.25, 1e-12);
  EXPECT_TRUE(bar.as<boxes::Path>().filled);
  const LayoutBox dbl = tall_bar(true, false, 1.2, text);
  EXPECT_DOUBLE_EQ(dbl.width, 0.556);
  EXPECT_DOUBLE_EQ(dbl.height + dbl.depth, 2.0);
  EXPECT_EQ(dbl.as<boxes::Path>().commands.size(), 2 * cmds.size());
}

// \big| ... \Bigg| are bars of exactly 1.2, 1.8, 2.4 and 3.0 em, single and
// double, centred on the axis; the outline reaches from the box's top to its
// bottom without being stretched. (They were 2.4, 2.4, 3.6 and 3.405 em: the
// largest size shorter than the one below it.)
TEST(MorvelSvgPath, BigBarsHaveTheSizesHeight) {
  const struct {
    const char* tex;
    double total;
  } cases[] = {{"\\big|", 1.2},    {"\\Big|", 1.8},     {"\\bigg|", 2.4},    {"\\Bigg|", 3.0},
               {"\\big\\|", 1.2}, {"\\Big\\Vert", 1.8}, {"\\bigg\\|", 2.4}, {"\\Bigg\\|", 3.0}};
  for (const auto& c : cases) {
    const LayoutBox bar = testing::single(testing::lay(c.tex));
    ASSERT_NE(bar.get_if<boxes::Path>(), nullptr) << c.tex;
    EXPECT_NEAR(bar.height + bar.depth, c.total, 1e-12) << c.tex;
    EXPECT_NEAR(bar.height - bar.depth, 2 * 0.25, 1e-12) << c.tex;
    double top = 0, bottom = 0;
    for (const auto& cmd : bar.as<boxes::Path>().commands)
      for (int i = 1; i < cmd.coordinate_count(); i += 2) {
        top = std::min(top, cmd.v[i]);
        bottom = std::max(bottom, cmd.v[i]);
      }
    EXPECT_NEAR(top, -bar.height, 1e-9) << c.tex;
    EXPECT_NEAR(bottom, bar.depth, 1e-9) << c.tex;
    // Unstretched: the rounded cap at the top keeps its 15 units.
    EXPECT_NEAR(bar.as<boxes::Path>().commands[0].v[1], 0.015 - bar.height, 1e-9) << c.tex;
  }
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

struct Extent {
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
};
Extent extent(const std::vector<PathCommand>& cs) {
  Extent e;
  for (const auto& c : cs)
    for (int k = 0; k + 1 < c.coordinate_count(); k += 2) {
      e.x0 = std::min(e.x0, c.v[k]);
      e.x1 = std::max(e.x1, c.v[k]);
      e.y0 = std::min(e.y0, c.v[k + 1]);
      e.y1 = std::max(e.y1, c.v[k + 1]);
    }
  return e;
}

TEST(MorvelStretchyShapes, PiecesAreCutToTheWidth) {
  // Every label of the table builds from the generated pieces.
  for (const char* label :
       {"xmapsto", "xtofrom", "overgroup", "overbrace", "xleftarrow", "xLeftarrow", "xlongequal", "undergroup",
        "underbrace", "xrightarrow", "cdleftarrow", "xRightarrow", "cdlongequal", "overbracket", "cdrightarrow",
        "underbracket", "overleftarrow", "overrightarrow", "underleftarrow", "overRightarrow", "xleftharpoonup",
        "xhookleftarrow", "underrightarrow", "overleftharpoon", "xrightharpoonup", "xleftrightarrow",
        "xLeftrightarrow", "xhookrightarrow", "overlinesegment", "xleftharpoondown", "overrightharpoon",
        "xleftequilibrium", "underlinesegment", "xrightleftarrows", "xrightharpoondown", "xtwoheadleftarrow",
        "xrightequilibrium", "xtwoheadrightarrow", "overleftrightarrow", "xrightleftharpoons",
        "xleftrightharpoons", "underleftrightarrow"}) {
    for (double w : {0.5, 2.0, 37.0}) {
      const auto shape = stretchy_shape(label, w);
      ASSERT_TRUE(shape) << label;
      const double h = stretchy_data(label)->view_box_height / 1000.0;
      EXPECT_DOUBLE_EQ(shape->second, h) << label;
      const Extent e = extent(shape->first);
      EXPECT_GE(e.x0, -1e-9) << label << " " << w;
      EXPECT_LE(e.x1, w + 1e-9) << label << " " << w;
      EXPECT_GE(e.y0, -h / 2 - 1e-9) << label;
      EXPECT_LE(e.y1, h / 2 + 1e-9) << label;
      // The shape reaches both ends of the window.
      EXPECT_NEAR(e.x0, 0, 0.06) << label << " " << w;
      EXPECT_NEAR(e.x1, w, 0.06) << label << " " << w;
    }
  }
  EXPECT_FALSE(stretchy_shape("nothing", 2.0));
  EXPECT_FALSE(piece_path("nothing", 0.001, 0, 0));

  // The arrow's shaft lies on the centre line, 0.04 thick.
  const auto arrow = stretchy_shape("\\xrightarrow", 3.0);
  bool shaft_top = false, shaft_bottom = false;
  for (const auto& c : arrow->first) {
    if (std::abs(c.v[1] + 0.02) < 1e-9) shaft_top = true;
    if (std::abs(c.v[1] - 0.02) < 1e-9) shaft_bottom = true;
  }
  EXPECT_TRUE(shaft_top && shaft_bottom);

  // \xmapsto: the bar, then a filled shaft rectangle from 0 to max(w - 400, 0.04).
  const auto maps = stretchy_shape("xmapsto", 2.0);
  std::size_t rect = 0;
  for (std::size_t i = 0; i + 4 < maps->first.size(); ++i)
    if (maps->first[i] == P::move(0, -0.02) && maps->first[i + 1] == P::line(0.04, -0.02) &&
        maps->first[i + 4].tag == P::close)
      rect = i + 1;
  EXPECT_GT(rect, 0u);

  // piece_path maps (x, y) to (ox + s x, s (y - oy)).
  const auto raw = piece_path("leftarrow", 1, 0, 0);
  const auto mapped = piece_path("leftarrow", 0.001, 261, 5);
  ASSERT_TRUE(raw && mapped);
  ASSERT_EQ(raw->size(), mapped->size());
  EXPECT_DOUBLE_EQ((*mapped)[0].v[0], 5 + 0.001 * (*raw)[0].v[0]);
  EXPECT_DOUBLE_EQ((*mapped)[0].v[1], 0.001 * ((*raw)[0].v[1] - 261));

  // The stroked-arrow entry point prefers the shape.
  EXPECT_EQ(stroked_arrow_path("\\xrightarrow", 3.0), arrow->first);
  EXPECT_EQ(stroked_arrow_path("\\nothing", 1.0), stroked_arrow_substitute("\\nothing", 1.0));
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// The equilibrium arrows are the right-left harpoon pair with one harpoon
// half an em shorter at both ends: the lower one for \xrightequilibrium, the
// upper one for \xleftequilibrium. (They were the plain pairs, pixel for
// pixel the same as \xrightleftharpoons.)
TEST(MorvelSvgPath, EquilibriumArrowsHaveOneShortHarpoon) {
  struct Span {
    double x0 = 1e9, x1 = -1e9;
  };
  const auto halves = [](std::string_view label) {
    const auto shape = stretchy_shape(label, 3.0);
    EXPECT_TRUE(shape.has_value()) << label;
    Span upper, lower;
    if (!shape) return std::make_pair(upper, lower);
    // Each cut subpath belongs to the harpoon its centre line lies in.
    const auto& cmds = shape->first;
    for (std::size_t begin = 0; begin < cmds.size();) {
      std::size_t end = begin + 1;
      while (end < cmds.size() && cmds[end].tag != PathCommand::move_to) ++end;
      Span x;
      double y0 = 1e9, y1 = -1e9;
      for (std::size_t i = begin; i < end; ++i)
        for (int k = 0; k + 1 < cmds[i].coordinate_count(); k += 2) {
          x.x0 = std::min(x.x0, cmds[i].v[k]);
          x.x1 = std::max(x.x1, cmds[i].v[k]);
          y0 = std::min(y0, cmds[i].v[k + 1]);
          y1 = std::max(y1, cmds[i].v[k + 1]);
        }
      Span& s = y0 + y1 < 0 ? upper : lower;
      s.x0 = std::min(s.x0, x.x0);
      s.x1 = std::max(s.x1, x.x1);
      begin = end;
    }
    return std::make_pair(upper, lower);
  };
  const auto plain = halves("xrightleftharpoons");
  for (const Span& s : {plain.first, plain.second}) {
    EXPECT_NEAR(s.x0, 0, 0.01);
    EXPECT_NEAR(s.x1, 3, 0.01);
  }
  const auto right = halves("xrightequilibrium");
  EXPECT_NEAR(right.first.x0, 0, 0.01);
  EXPECT_NEAR(right.first.x1, 3, 0.01);
  EXPECT_NEAR(right.second.x0, 0.5, 0.01);
  EXPECT_NEAR(right.second.x1, 2.5, 0.01);
  const auto left = halves("xleftequilibrium");
  EXPECT_NEAR(left.first.x0, 0.5, 0.01);
  EXPECT_NEAR(left.first.x1, 2.5, 0.01);
  EXPECT_NEAR(left.second.x0, 0, 0.01);
  EXPECT_NEAR(left.second.x1, 3, 0.01);
}

}  // namespace
}  // namespace morvel
