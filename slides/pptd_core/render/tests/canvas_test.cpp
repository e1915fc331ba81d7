#include "pptd_core/render/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pptd::render;

namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

Pixmap blank(std::uint32_t w, std::uint32_t h) { return *Pixmap::create(w, h); }
Paint solid(Color c) { return Paint{Shader::solid(c)}; }
Path rect_path(float x, float y, float w, float h) {
  Path p;
  p.add_rect({x, y, w, h});
  return p;
}
void expect_near(Rgba8 got, Rgba8 want, int tolerance = 1) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
  EXPECT_NEAR(got.a, want.a, tolerance);
}

}  // namespace

TEST(PptdRenderPixmap, LimitsAndByteOrder) {
  EXPECT_FALSE(Pixmap::create(0, 5));
  EXPECT_FALSE(Pixmap::create(5, 0));
  EXPECT_FALSE(Pixmap::create(kMaxPixmapWidth, 1));
  EXPECT_FALSE(Pixmap::create_for_overwrite(0, 5));
  EXPECT_FALSE(Pixmap::create_for_overwrite(kMaxPixmapSide + 1, 1));
  Pixmap p = blank(2, 1);
  p.set_pixel(1, 0, {10, 20, 30, 40});
  EXPECT_EQ(p.rgba_bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20, 30, 40}));
  auto q = Pixmap::from_rgba(2, 1, p.rgba_bytes());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->pixel(1, 0), (Rgba8{10, 20, 30, 40}));
  EXPECT_FALSE(Pixmap::from_rgba(2, 2, p.rgba_bytes()));
}

TEST(PptdRenderCanvas, SolidFillsArePremultipliedAndAntiAliased) {
  Pixmap p = blank(40, 40);
  PixmapCanvas c(p);
  c.fill_rect({10, 10, 10, 10}, solid(kRed), {}, nullptr);
  EXPECT_EQ(p.pixel(15, 15), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(p.pixel(5, 5), (Rgba8{}));
  c.fill_rect({25.5f, 10, 10, 10}, solid({0, 0, 1, 0.5f}), {}, nullptr);
  expect_near(p.pixel(30, 15), {0, 0, 128, 128});
  expect_near(p.pixel(25, 15), {0, 0, 64, 64});  // half covered
  Paint aliased = solid(kBlack);
  aliased.anti_alias = false;
  c.fill_rect({0.4f, 30, 5, 5}, aliased, {}, nullptr);
  EXPECT_EQ(p.pixel(0, 32).a, 255);
}

TEST(PptdRenderCanvas, NonZeroAndEvenOddFills) {
  Path nested = rect_path(0, 0, 30, 30);
  // An inner square wound the same way.
  nested.move_to(10, 10);
  nested.line_to(20, 10);
  nested.line_to(20, 20);
  nested.line_to(10, 20);
  nested.close();
  Pixmap a = blank(30, 30), b = blank(30, 30);
  PixmapCanvas(a).fill_path(nested, solid(kBlack), FillRule::NonZero, {}, nullptr);
  PixmapCanvas(b).fill_path(nested, solid(kBlack), FillRule::EvenOdd, {}, nullptr);
  EXPECT_EQ(a.pixel(15, 15).a, 255);
  EXPECT_EQ(b.pixel(15, 15).a, 0);
  EXPECT_EQ(b.pixel(5, 5).a, 255);
}

TEST(PptdRenderCanvas, StrokeCapsJoinsAndDashes) {
  Path line;
  line.move_to(10, 10);
  line.line_to(40, 10);
  struct Case {
    LineCap cap;
    int left_alpha;  // pixel just before the start
  } cases[] = {{LineCap::Butt, 0}, {LineCap::Square, 255}, {LineCap::Round, 255}};
  for (const auto& k : cases) {
    Pixmap p = blank(50, 20);
    Stroke s;
    s.width = 6;
    s.cap = k.cap;
    PixmapCanvas(p).stroke_path(line, solid(kBlack), s, {}, nullptr);
    EXPECT_EQ(p.pixel(20, 10).a, 255);
    EXPECT_EQ(p.pixel(8, 10).a, k.left_alpha) << static_cast<int>(k.cap);
    EXPECT_EQ(p.pixel(20, 14).a, 0);
  }
  Pixmap dashed = blank(50, 20);
  Stroke s;
  s.width = 2;
  s.dash = Dash::make({5, 5}, 0);
  ASSERT_TRUE(s.dash);
  PixmapCanvas(dashed).stroke_path(line, solid(kBlack), s, {}, nullptr);
  EXPECT_EQ(dashed.pixel(12, 10).a, 255);
  EXPECT_EQ(dashed.pixel(17, 10).a, 0);
  EXPECT_EQ(dashed.pixel(22, 10).a, 255);
  // Miter join at a right angle reaches the corner; bevel cuts it.
  Path corner;
  corner.move_to(5, 30);
  corner.line_to(30, 30);
  corner.line_to(30, 5);
  for (auto [join, alpha] : {std::pair{LineJoin::Miter, 255}, std::pair{LineJoin::Bevel, 0}}) {
    Pixmap p = blank(40, 40);
    Stroke st;
    st.width = 8;
    st.join = join;
    PixmapCanvas(p).stroke_path(corner, solid(kBlack), st, {}, nullptr);
    EXPECT_EQ(p.pixel(33, 33).a, alpha);
  }
  EXPECT_FALSE(Dash::make({5}, 0));
  EXPECT_FALSE(Dash::make({5, 5, 5}, 0));
  EXPECT_FALSE(Dash::make({0, 0}, 0));
  EXPECT_FALSE(Dash::make({5, -1}, 0));
  EXPECT_FALSE(Dash::make({5, 5}, NAN));
}

TEST(PptdRenderCanvas, LinearGradientEndsAndMiddle) {
  auto shader = Shader::linear({0, 0}, {100, 0}, {{kBlack, 0}, {kWhite, 1}});
  ASSERT_TRUE(shader);
  Pixmap p = blank(100, 4);
  PixmapCanvas(p).fill_rect({0, 0, 100, 4}, Paint{*shader}, {}, nullptr);
  EXPECT_LE(p.pixel(0, 1).r, 2);
  EXPECT_GE(p.pixel(99, 1).r, 253);
  EXPECT_NEAR(p.pixel(50, 1).r, 128, 2);
  EXPECT_EQ(p.pixel(50, 1).a, 255);
}

TEST(PptdRenderCanvas, RadialGradientRadius) {
  auto shader = Shader::radial({50, 50}, 0, {50, 50}, 40, {{kRed, 0}, {kBlack, 1}});
  ASSERT_TRUE(shader);
  Pixmap p = blank(100, 100);
  PixmapCanvas(p).fill_rect({0, 0, 100, 100}, Paint{*shader}, {}, nullptr);
  EXPECT_GE(p.pixel(50, 50).r, 250);
  EXPECT_NEAR(p.pixel(70, 50).r, 128, 4);
  EXPECT_EQ(p.pixel(95, 50), (Rgba8{0, 0, 0, 255}));  // padded beyond the radius
  EXPECT_EQ(p.pixel(0, 0), (Rgba8{0, 0, 0, 255}));
}

TEST(PptdRenderCanvas, GradientsRefuseDegenerateAndNonFiniteGeometry) {
  const std::vector<GradientStop> two{{kBlack, 0}, {kWhite, 1}};
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(Shader::linear({5, 5}, {5, 5}, two));
  EXPECT_FALSE(Shader::linear({0, 0}, {NAN, 0}, two));
  EXPECT_FALSE(Shader::linear({0, 0}, {inf, 0}, two));
  EXPECT_FALSE(Shader::linear({0, 0}, {10, 0}, {}));
  EXPECT_FALSE(Shader::linear({0, 0}, {10, 0}, {{{NAN, 0, 0, 1}, 0}, {kWhite, 1}}));
  EXPECT_FALSE(Shader::linear({0, 0}, {10, 0}, two, Transform::scale(0, 1)));
  EXPECT_FALSE(Shader::radial({5, 5}, 0, {5, 5}, 0, two));
  EXPECT_FALSE(Shader::radial({5, 5}, 0, {5, 5}, NAN, two));
  EXPECT_FALSE(Shader::radial({5, 5}, 3, {5, 5}, 3, two));
  auto one = Shader::linear({5, 5}, {5, 5}, {{kRed, 0.3f}});
  ASSERT_TRUE(one);  // a single stop is its colour, whatever the geometry
  EXPECT_EQ(std::get<Color>(one->kind), kRed);
  // Positions are clamped and kept in the order given.
  auto g = Shader::linear({0, 0}, {1, 0}, {{kRed, 1.5f}, {kBlack, -0.2f}, {kWhite, NAN}});
  ASSERT_TRUE(g);
  const auto& stops = std::get<LinearGradient>(g->kind).stops;
  EXPECT_EQ(stops[0].position, 1.0f);
  EXPECT_EQ(stops[1].position, 1.0f);
  EXPECT_EQ(stops[2].position, 1.0f);
}

TEST(PptdRenderCanvas, ClipMaskLimitsTheDrawing) {
  Pixmap p = blank(20, 20);
  Mask m = *Mask::create(20, 20);
  fill_mask_path(m, rect_path(0, 0, 10, 20), FillRule::NonZero, true, {});
  EXPECT_EQ(m.at(5, 5), 255);
  EXPECT_EQ(m.at(15, 5), 0);
  PixmapCanvas(p).fill_rect({0, 0, 20, 20}, solid(kRed), {}, &m);
  EXPECT_EQ(p.pixel(5, 5), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(p.pixel(15, 5), (Rgba8{}));
  Mask small = *Mask::create(10, 10);
  Pixmap q = blank(20, 20);
  PixmapCanvas(q).fill_rect({0, 0, 20, 20}, solid(kRed), {}, &small);
  EXPECT_EQ(q.pixel(5, 5), (Rgba8{}));  // a mask of another size draws nothing
  Pixmap r = blank(20, 20);
  r.fill({100, 100, 100, 200});
  r.apply_mask(m);
  EXPECT_EQ(r.pixel(5, 5), (Rgba8{100, 100, 100, 200}));
  EXPECT_EQ(r.pixel(15, 5), (Rgba8{}));
}

// Clipped drawing only costs the pixels it touches: a mask opaque over them is passed
// over, one that is not still clips (strokes and half-covered pixels included).
TEST(PptdRenderCanvas, ClipOnlyWhereTheMaskIsNotOpaque) {
  Mask m = *Mask::create(40, 20);
  fill_mask_path(m, rect_path(0, 0, 20.5f, 20), FillRule::NonZero, true, {});
  Pixmap clipped = blank(40, 20), plain = blank(40, 20);
  clipped.fill({0, 0, 255, 255});
  plain.fill({0, 0, 255, 255});
  const Color half_red{0.5f, 0, 0, 0.5f};
  PixmapCanvas(clipped).fill_path(rect_path(2.3f, 2.3f, 10, 10), solid(half_red), FillRule::NonZero, {}, &m);
  PixmapCanvas(plain).fill_path(rect_path(2.3f, 2.3f, 10, 10), solid(half_red), FillRule::NonZero, {}, nullptr);
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) expect_near(clipped.pixel(x, y), plain.pixel(x, y));
  }
  Stroke wide;
  wide.width = 6;
  Path line;
  line.move_to(5, 10);
  line.line_to(30, 10);
  PixmapCanvas(clipped).stroke_path(line, solid(kRed), wide, {}, &m);
  EXPECT_NEAR(clipped.pixel(20, 10).r, 128, 1);  // the mask's half-covered column
  EXPECT_EQ(clipped.pixel(21, 10), (Rgba8{0, 0, 255, 255}));
  Pixmap crossing = blank(40, 20);
  PixmapCanvas(crossing).fill_rect({15, 0, 20, 20}, solid(kRed), {}, &m);
  EXPECT_EQ(crossing.pixel(16, 5), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(crossing.pixel(25, 5), (Rgba8{}));
}

TEST(PptdRenderCanvas, PixmapDrawingUnderTransformOpacityAndFilter) {
  Pixmap src = blank(2, 1);
  src.set_pixel(0, 0, {255, 0, 0, 255});
  src.set_pixel(1, 0, {0, 0, 255, 255});
  Pixmap near = blank(8, 4);
  PixmapCanvas(near).draw_pixmap(0, 0, src, {1, BlendMode::SourceOver, FilterQuality::Nearest}, Transform::scale(4, 4), nullptr);
  EXPECT_EQ(near.pixel(3, 2), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(near.pixel(4, 2), (Rgba8{0, 0, 255, 255}));
  Pixmap smooth = blank(8, 4);
  PixmapCanvas(smooth).draw_pixmap(0, 0, src, {1, BlendMode::SourceOver, FilterQuality::Bilinear}, Transform::scale(4, 4), nullptr);
  EXPECT_GT(smooth.pixel(3, 2).b, 0);  // blended across the seam
  EXPECT_GT(smooth.pixel(3, 2).r, smooth.pixel(3, 2).b);
  EXPECT_EQ(smooth.pixel(0, 2), (Rgba8{255, 0, 0, 255}));  // edges pad, not fade
  Pixmap half = blank(4, 2);
  PixmapCanvas(half).draw_pixmap(1, 0, src, {0.5f, BlendMode::SourceOver, FilterQuality::Nearest}, {}, nullptr);
  EXPECT_EQ(half.pixel(0, 0), (Rgba8{}));
  expect_near(half.pixel(1, 0), {128, 0, 0, 128});
  EXPECT_EQ(half.pixel(1, 1), (Rgba8{}));
}

TEST(PptdRenderCanvas, NonFiniteGeometryDrawsNothing) {
  Pixmap p = blank(10, 10);
  PixmapCanvas c(p);
  c.fill_rect({0, 0, 10, NAN}, solid(kRed), {}, nullptr);
  c.fill_rect({0, 0, 10, 10}, solid(kRed), Transform::scale(NAN, 1), nullptr);
  c.fill_rect({0, 0, 10, 10}, solid(kRed), Transform::scale(0, 1), nullptr);
  Stroke s;
  s.width = NAN;
  c.stroke_path(rect_path(1, 1, 5, 5), solid(kRed), s, {}, nullptr);
  c.draw_pixmap(NAN, 0, blank(2, 2), {}, {}, nullptr);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) EXPECT_EQ(p.pixel(x, y), (Rgba8{}));
}

TEST(PptdRenderRecording, LogsEveryCallInSourceSpaceAndPassesItOn) {
  Pixmap p = blank(20, 20);
  PixmapCanvas real(p);
  RecordingCanvas rec(20, 20, &real);
  const Transform t = Transform::translate(2, 3) * Transform::scale(2, 2);
  rec.fill_rect({1, 1, 4, 4}, solid(kRed), t, nullptr);
  Stroke s;
  s.width = 3;
  rec.stroke_path(rect_path(0, 0, 1, 1), solid(kBlack), s, {}, nullptr);
  Mask m = *Mask::create(20, 20);
  rec.draw_pixmap(1, 2, blank(3, 4), {0.5f, BlendMode::SourceOver, FilterQuality::Bilinear}, t, &m);
  ASSERT_EQ(rec.calls().size(), 3u);
  const DrawCall& a = rec.calls()[0];
  EXPECT_EQ(a.kind, DrawCall::Kind::FillRect);
  EXPECT_EQ(a.path.points().front(), (Point{1, 1}));
  EXPECT_EQ(a.transform, t);
  EXPECT_EQ(std::get<Color>(a.paint->shader.kind), kRed);
  EXPECT_EQ(rec.calls()[1].stroke->width, 3);
  const DrawCall& c = rec.calls()[2];
  EXPECT_EQ(c.source_width, 3u);
  EXPECT_EQ(c.origin, (Point{1, 2}));
  EXPECT_TRUE(c.clipped);
  EXPECT_EQ(c.pixmap_paint->opacity, 0.5f);
  EXPECT_EQ(p.pixel(6, 7), (Rgba8{255, 0, 0, 255}));  // passed on: (1..5)·2 + (2, 3)
}
