// Path data, preset and custom outlines, points texts, line paths and arrowheads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/geometry/shape_presets.hpp"
#include "pptd_core/render/line_path.hpp"
#include "pptd_core/render/preset_outline.hpp"
#include "pptd_core/render/svg_path.hpp"
#include "render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using V = Path::Verb;

namespace {

std::vector<V> verbs(const Path& p) { return p.verbs(); }

Path make(std::initializer_list<std::pair<V, std::vector<Point>>> segs) {
  Path p;
  for (const auto& [v, pts] : segs) {
    switch (v) {
      case V::Move: p.move_to(pts[0].x, pts[0].y); break;
      case V::Line: p.line_to(pts[0].x, pts[0].y); break;
      case V::Quad: p.quad_to(pts[0].x, pts[0].y, pts[1].x, pts[1].y); break;
      case V::Cubic: p.cubic_to(pts[0].x, pts[0].y, pts[1].x, pts[1].y, pts[2].x, pts[2].y); break;
      case V::Close: p.close(); break;
    }
  }
  return p;
}

}  // namespace

TEST(PptdRenderSvgPath, ReadsCommandsLeniently) {
  const Path square = make({{V::Move, {{0, 0}}}, {V::Line, {{10, 0}}}, {V::Line, {{10, 10}}}, {V::Close, {}}});
  struct Case {
    const char* text;
    Path expected;
  } cases[] = {
      {"M0 0 L10 0 L10 10 Z", square},
      {"M0 0 10 0 10 10 z", square},
      {"M0 0 L10 0 x L10 10 Z", square},  // a stray letter is ignored
      {"m5 5 l10 0", make({{V::Move, {{5, 5}}}, {V::Line, {{15, 5}}}})},
      {"M5,5 L15,5", make({{V::Move, {{5, 5}}}, {V::Line, {{15, 5}}}})},
      {"M10-5 L0 0", make({{V::Move, {{10, -5}}}, {V::Line, {{0, 0}}}})},
      {"M0.5.5 L1 1", make({{V::Move, {{0.5f, 0.5f}}}, {V::Line, {{1, 1}}}})},
      {"M1e1,2E-1 L0 0", make({{V::Move, {{10, 0.2f}}}, {V::Line, {{0, 0}}}})},
      {"M1x2 3 L0 0", make({{V::Move, {{12, 3}}}, {V::Line, {{0, 0}}}})},
      {"M0 0 H10 V10 H0 Z",
       make({{V::Move, {{0, 0}}}, {V::Line, {{10, 0}}}, {V::Line, {{10, 10}}}, {V::Line, {{0, 10}}}, {V::Close, {}}})},
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
       make({{V::Move, {{0, 0}}}, {V::Cubic, {{0, 10}, {10, 10}, {10, 0}}}, {V::Cubic, {{10, -10}, {20, -10}, {20, 0}}}})},
      {"M0 0 T10 0", make({{V::Move, {{0, 0}}}, {V::Quad, {{0, 0}, {10, 0}}}})},
      {"M0 0 Q5 5 10 0 T20 0", make({{V::Move, {{0, 0}}}, {V::Quad, {{5, 5}, {10, 0}}}, {V::Quad, {{15, -5}, {20, 0}}}})},
      {"M0 0 A0 5 0 0 1 10 0", make({{V::Move, {{0, 0}}}, {V::Line, {{10, 0}}}})},
      {"M0 0 L1 1 Z l1 0", make({{V::Move, {{0, 0}}}, {V::Line, {{1, 1}}}, {V::Close, {}}, {V::Move, {{0, 0}}}, {V::Line, {{1, 0}}}})},
  };
  for (const auto& c : cases) {
    auto p = parse_svg_path(c.text);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->verbs(), c.expected.verbs()) << c.text;
    EXPECT_EQ(p->points(), c.expected.points()) << c.text;
  }
  auto arc = parse_svg_path("M0 0 A5 5 0 0 1 10 0");
  ASSERT_TRUE(arc);
  // A half circle: a sweep just over the piece limit of 1.5706964 per cubic gives three.
  EXPECT_EQ(verbs(*arc), (std::vector<V>{V::Move, V::Cubic, V::Cubic, V::Cubic}));
  EXPECT_NEAR(arc->points().back().x, 10, 1e-4);
  EXPECT_NEAR(arc->points().back().y, 0, 1e-4);
  EXPECT_NEAR(arc->points()[3].x, 5 - 5 * std::cos(M_PI / 3), 1e-3);  // first piece ends a third of the way
  EXPECT_NEAR(std::fabs(arc->points()[3].y), 5 * std::sin(M_PI / 3), 1e-3);
}

TEST(PptdRenderSvgPath, StrictAboutArguments) {
  for (const char* text : {"", "M0 0", "M0 0 L10", "L10 10 M", "5 M0 0 L1 1", "M0 0 L1 1 Z 5", "M0 0 L1e999 0"}) {
    EXPECT_FALSE(parse_svg_path(text)) << text;
  }
}

TEST(PptdRenderSvgPath, SizedForm) {
  auto a = parse_sized_path("24,24;M0 0 L24 24");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width, 24);
  EXPECT_EQ(a->path.points().back(), (Point{24, 24}));
  auto b = parse_sized_path("24 , 24 ;M0 0 L24 24");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->height, 24);
  auto c = parse_sized_path("10,20,30;M0 0 L1 1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 10);
  EXPECT_EQ(c->height, 20);
  EXPECT_FALSE(parse_sized_path("24;M0 0 L1 1"));
  EXPECT_FALSE(parse_sized_path("M0 0 L1 1"));
}

TEST(PptdRenderPresetOutline, RectAdjustmentsAndScaling) {
  auto rect = build_preset_outline("rect", {}, 100, 50);
  ASSERT_TRUE(rect);
  ASSERT_EQ(rect->size(), 1u);
  EXPECT_EQ((*rect)[0].path.verbs(), (std::vector<V>{V::Move, V::Line, V::Line, V::Line, V::Close}));
  EXPECT_EQ((*rect)[0].path.points(), (std::vector<Point>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}));
  EXPECT_TRUE((*rect)[0].stroke);
  EXPECT_EQ((*rect)[0].fill, FillMode::Norm);

  // roundRect: the corner radius follows adj (default 16667) of the shorter side; extra values are ignored.
  auto corner = [](std::vector<double> adj) {
    auto o = build_preset_outline("roundRect", adj, 100, 50);
    return o ? o->front().path.points().front().y : -1.0f;
  };
  const float def = corner({}), big = corner({30000}), ignored = corner({30000, 5});
  EXPECT_NEAR(def, 50 * 16667 / 100000.0, 1e-3);
  EXPECT_NEAR(big, 50 * 0.3, 1e-3);
  EXPECT_EQ(big, ignored);
  EXPECT_FALSE(build_preset_outline("Rect", {}, 10, 10));

  // The cube's three faces: norm, darkenLess, lightenLess; then its edges unfilled.
  auto cube = build_preset_outline("cube", {}, 100, 100);
  ASSERT_TRUE(cube);
  std::vector<FillMode> modes;
  for (const auto& s : *cube) modes.push_back(s.fill);
  EXPECT_EQ(std::vector<FillMode>(modes.begin(), modes.begin() + 3),
            (std::vector<FillMode>{FillMode::Norm, FillMode::DarkenLess, FillMode::LightenLess}));
}

TEST(PptdRenderPresetOutline, EveryPresetBuildsInsideItsBox) {
  auto& log = pptd::render::testing::CollectingLogger::install();
  log.take();
  std::size_t built = 0;
  for (const auto& [name, preset] : load_shape_presets()) {
    auto o = build_preset_outline(name, {}, 200, 120);
    ASSERT_TRUE(o) << name;
    for (const auto& s : *o) {
      ASSERT_TRUE(s.path.is_finite()) << name;
      const Rect b = *s.path.bounds();
      // Callouts and a few arrows reach out of the box; none runs away.
      EXPECT_GT(b.x, -400) << name;
      EXPECT_LT(b.x + b.w, 600) << name;
    }
    ++built;
  }
  EXPECT_EQ(built, 187u);
  EXPECT_TRUE(log.take().empty());
}

TEST(PptdRenderPresetOutline, ArcTurns) {
  // A full turn from the leftmost point of a circle of radius 10: 359.75 degrees.
  Path full;
  full.move_to(0, 10);
  auto end = append_preset_arc(full, 0, 10, 10, 10, 10800000, 21600000);
  EXPECT_NEAR(std::hypot(end.first - 0, end.second - 10), 10 * 0.004363323, 1e-4);
  EXPECT_EQ(full.verbs().size(), 1u + 4u);  // 6.2788 / 1.5706964 → four pieces
  const Rect b = *full.bounds();
  EXPECT_NEAR(b.x + b.w, 20, 0.5);
  // A zero sweep becomes a quarter-degree arc; a zero radius adds nothing (same ends).
  Path zero;
  zero.move_to(0, 10);
  end = append_preset_arc(zero, 0, 10, 10, 10, 10800000, 0);
  EXPECT_EQ(zero.verbs().size(), 2u);
  EXPECT_LT(end.second, 10);  // -0.25 degree from 180: counter-clockwise, upwards
  Path flat;
  flat.move_to(3, 4);
  end = append_preset_arc(flat, 3, 4, 0, 10, 0, 5400000);
  EXPECT_EQ(flat.verbs().size(), 1u);
  EXPECT_EQ(end, (std::pair<double, double>{3, 4}));

  // The ellipse preset: four quarter arcs closing on its start point.
  auto e = build_preset_outline("ellipse", {}, 100, 50);
  ASSERT_TRUE(e);
  const Rect eb = *e->front().path.bounds();
  EXPECT_NEAR(eb.x, 0, 0.5);
  EXPECT_NEAR(eb.x + eb.w, 100, 0.5);
  EXPECT_NEAR(eb.y + eb.h, 50, 0.5);
}

TEST(PptdRenderPresetOutline, CustomOutline) {
  auto tri = [](const char* yaml) {
    auto e = parse_yaml(yaml);
    return build_custom_outline(*e, 200, 100);
  };
  const std::vector<Point> big{{0, 0}, {200, 0}, {200, 100}};
  EXPECT_EQ(tri("{path: 'M0 0 L10 0 L10 10 Z', viewBox: [10, 10]}")->points(), big);
  EXPECT_EQ(tri("{path: '10,10;M0 0 L10 0 L10 10 Z'}")->points(), big);
  const std::vector<Point> small{{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(tri("{path: 'M0 0 L10 0 L10 10 Z'}")->points(), small);
  EXPECT_EQ(tri("{path: 'M0 0 L10 0 L10 10 Z', viewBox: [0, 10]}")->points(), small);
  EXPECT_EQ(tri("{path: 'M0 0 L10 0 L10 10 Z', viewBox: ['10', 10]}")->points(), small);
  EXPECT_EQ(tri("{path: 'M0 0 L10 0 L10 10 Z', viewBox: [10]}")->points(), small);
  EXPECT_FALSE(tri("{viewBox: [10, 10]}"));
}

TEST(PptdRenderLinePath, PointsText) {
  auto pts = [](const char* t) { return parse_points(t); };
  EXPECT_EQ(pts("0,0  10,0\t 10,10"), (std::vector<LinePoint>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(pts("0,0 1,2,3 5,5"), (std::vector<LinePoint>{{0, 0}, {5, 5}}));
  EXPECT_EQ(pts("0, 0 5,5"), (std::vector<LinePoint>{{5, 5}}));
  EXPECT_EQ(pts("1e2,5 inf,0 nan,1"), (std::vector<LinePoint>{{100, 5}}));
  EXPECT_EQ(pts("1,1\u30002,2"), (std::vector<LinePoint>{{1, 1}, {2, 2}}));  // ideographic space separates
}

TEST(PptdRenderLinePath, CurveStyles) {
  auto round = build_line_path({{0, 0}, {100, 0}, {100, 100}}, "round");
  ASSERT_TRUE(round);
  EXPECT_EQ(round->verbs(), (std::vector<V>{V::Move, V::Line, V::Quad, V::Line}));
  EXPECT_EQ(round->points(), (std::vector<Point>{{0, 0}, {88, 0}, {100, 0}, {100, 12}, {100, 100}}));
  auto small = build_line_path({{0, 0}, {10, 0}, {10, 10}}, "round");
  EXPECT_EQ(small->points()[1], (Point{5, 0}));
  EXPECT_EQ(small->points()[3], (Point{10, 5}));
  auto straight = build_line_path({{0, 0}, {5, 0}, {10, 0}}, "round");
  EXPECT_EQ(straight->verbs(), (std::vector<V>{V::Move, V::Line, V::Line}));

  auto smooth = build_line_path({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, "smooth");
  ASSERT_TRUE(smooth);
  EXPECT_EQ(smooth->verbs().size(), 50u);  // a move, 48 samples and the last point
  EXPECT_EQ(build_line_path({{0, 0}, {1, 1}, {2, 0}}, "smooth")->verbs(), (std::vector<V>{V::Move, V::Quad}));
  EXPECT_EQ(build_line_path({{0, 0}, {1, 1}, {2, 0}, {3, 3}}, "smooth")->verbs(), (std::vector<V>{V::Move, V::Cubic}));
  EXPECT_EQ(build_line_path({{0, 0}, {1, 1}}, "smooth")->verbs(), (std::vector<V>{V::Move, V::Line}));
  EXPECT_FALSE(build_line_path({{0, 0}}, "sharp"));
}

TEST(PptdRenderLinePath, SmoothCurveMatchesDeCasteljauInLinearTime) {
  auto casteljau = [](std::vector<LinePoint> p, double t) {
    for (std::size_t k = p.size() - 1; k > 0; --k)
      for (std::size_t i = 0; i < k; ++i) p[i] = {p[i].x + (p[i + 1].x - p[i].x) * t, p[i].y + (p[i + 1].y - p[i].y) * t};
    return p[0];
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-500, 500);
  for (std::size_t n : {5u, 12u, 60u, 400u}) {
    std::vector<LinePoint> pts(n);
    for (auto& p : pts) p = {coord(rng), coord(rng)};
    for (double t : {0.001, 0.1, 0.37, 0.5, 0.73, 0.999}) {
      const LinePoint a = bezier_point(pts, t), b = casteljau(pts, t);
      EXPECT_NEAR(a.x, b.x, 1e-3) << n << " " << t;
      EXPECT_NEAR(a.y, b.y, 1e-3) << n << " " << t;
    }
  }
  // Thousands of points: no weight underflows to nothing at the middle of the curve.
  std::vector<LinePoint> many(3000, LinePoint{7, 9});
  const LinePoint mid = bezier_point(many, 0.5);
  EXPECT_NEAR(mid.x, 7, 1e-6);
  EXPECT_NEAR(mid.y, 9, 1e-6);
  auto path = build_line_path(many, "smooth");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->verbs().size(), 16 * 3000 - 32 + 2u);
}

TEST(PptdRenderLinePath, ArrowheadsAndDashes) {
  Path tri = arrowhead_path(ArrowKind::Triangle, 100, 50, 0, 10, 1, 1);
  EXPECT_EQ(tri.points(), (std::vector<Point>{{80, 35}, {110, 50}, {80, 65}}));
  EXPECT_EQ(tri.verbs().back(), V::Close);
  Path up = arrowhead_path(ArrowKind::Diamond, 0, 0, M_PI / 2, 10, 1, 2);
  EXPECT_NEAR(up.points()[1].y, 2 * 10, 1e-4);  // the tip, c beyond the end point, scaled by sy
  EXPECT_EQ(arrowhead_path(ArrowKind::Arrow, 0, 0, 0, 10, 1, 1).points().size(), 6u);
  Path oval = arrowhead_path(ArrowKind::Oval, 0, 0, 0, 10, 1, 1);
  EXPECT_NEAR(oval.bounds()->x, -20, 1e-4);
  EXPECT_NEAR(oval.bounds()->x + oval.bounds()->w, 10, 1e-4);

  auto yaml = parse_yaml("{arrow: [triangle, oval]}");
  EXPECT_EQ(read_arrow_kind(*yaml, 0), ArrowKind::Triangle);
  EXPECT_EQ(read_arrow_kind(*yaml, 1), ArrowKind::Oval);
  auto odd = parse_yaml("{arrow: [Triangle, 5]}");
  EXPECT_EQ(read_arrow_kind(*odd, 0), ArrowKind::Arrow);
  EXPECT_EQ(read_arrow_kind(*odd, 1), std::nullopt);
  EXPECT_EQ(read_arrow_kind(*odd, 2), std::nullopt);

  struct Case {
    const char* style;
    float width;
    std::vector<float> intervals;
  } cases[] = {{"dash", 4, {18, 8}}, {"dash", 6, {27, 12}}, {"dash", 6.5f, {16.25f, 16.25f}}, {"dash", 8, {20, 20}},
               {"dot", 10, {3, 18}}, {"dot", 2, {1.6f, 4}}};
  for (const auto& c : cases) {
    auto d = border_dash(c.style, c.width);
    ASSERT_TRUE(d) << c.style << c.width;
    ASSERT_EQ(d->intervals.size(), 2u);
    EXPECT_FLOAT_EQ(d->intervals[0], c.intervals[0]) << c.style << c.width;
    EXPECT_FLOAT_EQ(d->intervals[1], c.intervals[1]) << c.style << c.width;
  }
  EXPECT_FALSE(border_dash("solid", 3));
  EXPECT_FALSE(border_dash("dash", 0));  // a zero pattern strokes solid
}

TEST(PptdRenderPresetOutline, FailingGuideWarnsOnEveryAttempt) {
  auto& logger = pptd::render::testing::CollectingLogger::install();
  logger.take();
  auto table = parse_shape_presets(R"({
    "broken": {"params": [{"name": "a", "fmla": "*/ w nowhere 2"}],
               "paths": [{"path": [{"type": "moveTo", "x": 0, "y": 0}, {"type": "lnTo", "x": "a", "y": 1}]}]},
    "badOperand": {"paths": [{"path": [{"type": "moveTo", "x": 0, "y": 0}, {"type": "lnTo", "x": "nowhere", "y": 1}]}]}
  })");
  ASSERT_TRUE(table.ok()) << table.error();
  for (const char* name : {"broken", "badOperand"}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_FALSE(build_outline_of_preset(table->at(name), name, {}, 10, 10));
    }
    const auto lines = logger.take();
    ASSERT_EQ(lines.size(), 2u) << name;
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0].rfind("预设形状 " + std::string(name) + " 求值失败: ", 0), 0u) << lines[0];
  }
}
