// Inline formulas on the drawing layer: placement and sizes of every item kind
// on the recording canvas, the glyph fallback chain, the mask mode, a golden
// image, and eight threads drawing at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "math_test_support.hpp"
#include "morvel-font/font_metrics.hpp"
#include "pptd_core/render/canvas.hpp"

namespace pptd::render {
namespace {

using morvel::DisplayItem;
using morvel::GlyphItem;
using morvel::LineItem;
using morvel::PathCommand;
using morvel::PathItem;
using morvel::RectItem;
using testing::lay_out;

constexpr morvel::Color kRed{1, 0, 0, 1};

// Origin (3, 4), pen x 5, baseline y 20, scale 2, 10 px per em, ascent 1 em:
// an item at (x, y) em lands at (13 + 20x, 44 + 20(y − 1)).
const MathPlacement kAt{3, 4, 5, 20, 2, false};

std::vector<DrawCall> draw(const std::vector<DisplayItem>& items, MathPlacement at = kAt, float font_px = 10,
                           double ascent = 1) {
  RecordingCanvas canvas(400, 200);
  auto stats = draw_inline_math(canvas, {items, ascent, font_px}, at);
  EXPECT_TRUE(stats.ok()) << stats.error();
  return canvas.calls();
}

Rect rect_of(const DrawCall& call) {
  const Rect b = *call.path.bounds();
  return b;
}

void expect_rect(const DrawCall& call, float x, float y, float w, float h) {
  EXPECT_EQ(call.kind, DrawCall::Kind::FillRect);
  EXPECT_TRUE(call.transform.is_identity());
  const Rect r = rect_of(call);
  EXPECT_NEAR(r.x, x, 1e-4);
  EXPECT_NEAR(r.y, y, 1e-4);
  EXPECT_NEAR(r.w, w, 1e-4);
  EXPECT_NEAR(r.h, h, 1e-4);
}

Color solid_colour(const DrawCall& call) { return std::get<Color>(call.paint->shader.kind); }

TEST(PptdInlineMathDrawing, RulesAndBoxesArePlacedInPixels) {
  LineItem rule{0.5, 1.0, 2.0, 0.1, kRed, false};
  RectItem box{kRed, 1.0, 0.5, 0.5, 0.25};
  auto calls = draw({rule, box});
  ASSERT_EQ(calls.size(), 2u);
  // Centre line at y 44, 2 px thick, 40 px long from x 23.
  expect_rect(calls[0], 23, 43, 40, 2);
  EXPECT_EQ(solid_colour(calls[0]), (Color{1, 0, 0, 1}));
  expect_rect(calls[1], 33, 34, 10, 5);
}

TEST(PptdInlineMathDrawing, ThinItemsKeepAMinimumSize) {
  struct Case {
    const char* name;
    DisplayItem item;
    float x, y, w, h;
  };
  const Case cases[] = {
      // 0.4 px thick becomes 1 px, centred on the line.
      {"hairline rule", LineItem{0, 1, 1, 0.02, kRed, false}, 13, 43.5, 20, 1},
      // A frame side of 0.2 px stays 2 px wide and tall.
      {"thin rect", RectItem{kRed, 0, 1, 0.01, 0.005}, 13, 44, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto calls = draw({c.item});
    ASSERT_EQ(calls.size(), 1u);
    expect_rect(calls[0], c.x, c.y, c.w, c.h);
  }
}

TEST(PptdInlineMathDrawing, DashedRulesAlternateAndKeepTheLastDash) {
  // 1 px thick: dashes of 4 px every 8 px over 20 px, the last one cut to 4.
  auto calls = draw({LineItem{0, 1, 1, 0.05, kRed, true}});
  ASSERT_EQ(calls.size(), 3u);
  expect_rect(calls[0], 13, 43.5, 4, 1);
  expect_rect(calls[1], 21, 43.5, 4, 1);
  expect_rect(calls[2], 29, 43.5, 4, 1);
  // Shorter than 2 px: still one 2 px dash.
  calls = draw({LineItem{0, 1, 0.05, 0.05, kRed, true}});
  ASSERT_EQ(calls.size(), 1u);
  expect_rect(calls[0], 13, 43.5, 2, 1);
  // A rule far longer than the canvas stops at its edge instead of filling millions of dashes.
  calls = draw({LineItem{0, 1, 1e8, 0.05, kRed, true}});
  EXPECT_LE(calls.size(), 400u / 8 + 2);
  // Likewise from far left: the dashes keep their phase.
  calls = draw({LineItem{-1e4, 1, 2e4, 0.05, kRed, true}});
  ASSERT_FALSE(calls.empty());
  EXPECT_LE(calls.size(), 400u / 8 + 4);
  EXPECT_NEAR(std::fmod(rect_of(calls[0]).x - 13 + 2e5, 8.0), 0, 1e-3);
  // Absurd lengths stay bounded too.
  calls = draw({LineItem{-1e30, 1, 2e30, 0.05, kRed, true}});
  EXPECT_LE(calls.size(), 400u / 8 + 4);
}

TEST(PptdInlineMathDrawing, FilledPathsFillEachContourOnItsOwn) {
  // Two overlapping squares in one path: filled one by one, even-odd, so the
  // overlap stays painted.
  PathItem squares;
  squares.x = 1;
  squares.y = 1;
  squares.filled = true;
  squares.color = kRed;
  for (double o : {0.0, 0.25}) {
    squares.commands.push_back(PathCommand::move(o, o));
    squares.commands.push_back(PathCommand::line(o + 0.5, o));
    squares.commands.push_back(PathCommand::line(o + 0.5, o + 0.5));
    squares.commands.push_back(PathCommand::line(o, o + 0.5));
    squares.commands.push_back(PathCommand::closed());
  }
  auto calls = draw({squares});
  ASSERT_EQ(calls.size(), 2u);
  for (const DrawCall& c : calls) {
    EXPECT_EQ(c.kind, DrawCall::Kind::FillPath);
    EXPECT_EQ(c.rule, FillRule::EvenOdd);
  }
  EXPECT_EQ(rect_of(calls[0]), (Rect{33, 44, 10, 10}));
  EXPECT_EQ(rect_of(calls[1]), (Rect{38, 49, 10, 10}));

  Pixmap target = *Pixmap::create(100, 100);
  PixmapCanvas canvas(target);
  ASSERT_TRUE(draw_inline_math(canvas, {std::vector<DisplayItem>{squares}, 1, 10}, kAt).ok());
  EXPECT_EQ(target.pixel(40, 51).a, 255);  // inside both

  // Stroked: one path, 1.5 × scale wide, butt caps, miter joins.
  PathItem line;
  line.commands = {PathCommand::move(0, 0), PathCommand::line(1, 0)};
  calls = draw({line});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, DrawCall::Kind::StrokePath);
  EXPECT_EQ(calls[0].stroke->width, 3.0f);
  EXPECT_EQ(calls[0].stroke->cap, LineCap::Butt);
  EXPECT_EQ(calls[0].stroke->join, LineJoin::Miter);
  EXPECT_EQ(calls[0].stroke->miter_limit, 4.0f);
  EXPECT_FALSE(calls[0].stroke->dash);
  // A lone move draws nothing.
  line.commands = {PathCommand::move(0, 0)};
  EXPECT_TRUE(draw({line}).empty());
}

TEST(PptdInlineMathDrawing, GlyphsAreFilledOutlinesAtTheirPenPosition) {
  // "x" of Math-Italic at 1.2 em: its outline lies within the metrics box.
  GlyphItem x{"Math-Italic", 0.5, 1.0, 1.2, kRed, 'x'};
  auto calls = draw({x});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, DrawCall::Kind::FillPath);
  EXPECT_EQ(calls[0].rule, FillRule::NonZero);
  EXPECT_TRUE(calls[0].transform.is_identity());
  const auto m = *morvel::char_metrics(9, 'x');
  const float em = 2 * 10 * 1.2f, pen = 23, baseline = 44;
  const Rect b = rect_of(calls[0]);
  EXPECT_GE(b.x, pen - 0.05 * em);
  EXPECT_LE(b.x + b.w, pen + (m.width + m.italic + 0.05) * em);
  EXPECT_NEAR(b.y, baseline - m.height * em, 0.05 * em);
  EXPECT_NEAR(b.y + b.h, baseline + m.depth * em, 0.05 * em);
}

TEST(PptdInlineMathDrawing, FaceChoiceFollowsNamesAndStyledAlphabets) {
  auto outline = [](const GlyphItem& g) {
    auto calls = draw({g});
    return calls.size() == 1 ? calls[0].path : Path{};
  };
  const Path bold_a = outline({"Main-Bold", 0, 1, 1, kRed, 'A'});
  const Path regular_a = outline({"Main-Regular", 0, 1, 1, kRed, 'A'});
  ASSERT_FALSE(bold_a.empty());
  ASSERT_FALSE(regular_a.empty());
  EXPECT_NE(bold_a, regular_a);
  // Mathematical bold A in its own face is the face's plain "A".
  EXPECT_EQ(outline({"Main-Bold", 0, 1, 1, kRed, 0x1D400}), bold_a);
  // In another face it is looked up unchanged: never Main-Regular's "A".
  EXPECT_NE(outline({"Main-Regular", 0, 1, 1, kRed, 0x1D400}), regular_a);
  // A name that is not a math face counts as Main-Regular.
  EXPECT_EQ(outline({"No-Such-Face", 0, 1, 1, kRed, 'A'}), regular_a);
  // Main-Regular stands in for a face that lacks the character.
  EXPECT_EQ(outline({"Size4-Regular", 0, 1, 1, kRed, 'A'}), regular_a);
}

TEST(PptdInlineMathDrawing, CharactersNoFaceHasAreLeftOut) {
  RecordingCanvas canvas(100, 100);
  // A surrogate becomes U+FFFD; a private-use character is in no face.
  std::vector<DisplayItem> items{GlyphItem{"Main-Regular", 0, 1, 1, kRed, 0xE000},
                                 GlyphItem{"Main-Regular", 0, 1, 1, kRed, 0xD800},
                                 GlyphItem{"Main-Regular", 0.5, 1, 1, kRed, 'a'}};
  auto stats = draw_inline_math(canvas, {items, 1, 10}, kAt);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_GE(stats->glyphs_missing, 1u);
  EXPECT_EQ(stats->glyphs_drawn + stats->glyphs_missing, 3u);
  EXPECT_EQ(canvas.calls().size(), stats->glyphs_drawn);
}

TEST(PptdInlineMathDrawing, CjkCharactersFallBackToTheUnicodeFonts) {
  RecordingCanvas canvas(100, 100);
  std::vector<DisplayItem> items{GlyphItem{"Main-Regular", 0, 1, 1, kRed, 0x4E2D}};
  auto stats = draw_inline_math(canvas, {items, 1, 10}, kAt);
  ASSERT_TRUE(stats.ok()) << stats.error();
  if (stats->glyphs_drawn == 0) GTEST_SKIP() << "no CJK font on this machine";
  ASSERT_EQ(canvas.calls().size(), 1u);
  const Rect b = rect_of(canvas.calls()[0]);
  EXPECT_GT(b.w, 10);  // a full-width character at 20 px
  EXPECT_LT(b.x + b.w, 13 + 22);
}

TEST(PptdInlineMathDrawing, PaintsFollowTheMaskModeAndClampColours) {
  const morvel::Color odd{1.5f, -0.5f, 0.5f, 2.0f};
  const morvel::Color nan{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1};
  std::vector<DisplayItem> items{RectItem{odd, 0, 0, 1, 1}, RectItem{nan, 0, 0, 1, 1},
                                 GlyphItem{"Main-Regular", 0, 1, 1, odd, 'a'}};
  auto calls = draw(items);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(solid_colour(calls[0]), (Color{1, 0, 0.5f, 1}));
  EXPECT_EQ(solid_colour(calls[1]), (Color{0, 0, 0, 0}));
  for (const DrawCall& c : calls) {
    EXPECT_TRUE(c.paint->anti_alias);
    EXPECT_EQ(c.paint->blend, BlendMode::SourceOver);
  }
  MathPlacement white = kAt;
  white.solid_white = true;
  for (const DrawCall& c : draw(items, white)) EXPECT_EQ(solid_colour(c), (Color{1, 1, 1, 1}));
}

TEST(PptdInlineMathDrawing, AnEmptyRunDrawsNothing) {
  RecordingCanvas canvas(10, 10);
  auto stats = draw_inline_math(canvas, {{}, 0, 16}, kAt);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_TRUE(canvas.calls().empty());
}

// Formulas of the golden image and of the threads: one of each item kind.
const char* const kFormulas[] = {
    "\\frac{a+b}{c}",
    "\\sqrt{x^2+y^2}",
    "\\sum_{i=1}^{n} i^2",
    "\\overbrace{a+b}^{n}",
    "\\fbox{$E=mc^2$}",
    "\\mathbb{R}\\mathcal{L}\\mathfrak{g}",
    "\\left( \\int_0^1 f \\right)",
    "\\color{blue}{\\alpha}\\beta\\gamma",
};

Pixmap draw_formula(const testing::LaidOutFormula* f, float font_px, float scale) {
  const float w = static_cast<float>(f->width) * font_px * scale + 8;
  const float h = static_cast<float>(f->height + f->depth) * font_px * scale + 8;
  Pixmap target = *Pixmap::create(static_cast<std::uint32_t>(std::ceil(w)), static_cast<std::uint32_t>(std::ceil(h)));
  PixmapCanvas canvas(target);
  MathPlacement at{4, 4, 0, static_cast<float>(f->height) * font_px, scale, false};
  auto stats = draw_inline_math(canvas, f->view(font_px), at);
  EXPECT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->glyphs_missing, 0u);
  return target;
}

// An emoji in a formula is drawn from the colour emoji face, in its own
// colours, as the text engine draws it (it was a blank: the chain stopped at
// the two text fallbacks). A sheet of it lands in the test output folder.
TEST(PptdInlineMathDrawing, EmojiInAFormulaIsDrawnInColour) {
  auto f = lay_out("\\text{中文} + \U0001F600 = \\text{é} \\quad x^{\U0001F600}");
  ASSERT_TRUE(f);
  RecordingCanvas recording(400, 100);
  MathPlacement at{0, 0, 10, 60, 1, false};
  auto stats = draw_inline_math(recording, f->view(32), at);
  ASSERT_TRUE(stats.ok()) << stats.error();
  EXPECT_EQ(stats->glyphs_missing, 0u);
  std::size_t pixmaps = 0;
  for (const DrawCall& call : recording.calls()) pixmaps += call.kind == DrawCall::Kind::DrawPixmap;
  EXPECT_EQ(pixmaps, 2u);

  Pixmap sheet = *Pixmap::create(400, 100);
  sheet.fill({255, 255, 255, 255});
  PixmapCanvas canvas(sheet);
  ASSERT_TRUE(draw_inline_math(canvas, f->view(32), at).ok());
  testing::save_png(sheet, testing::output_dir() / "inline_math_emoji.png");
  // The face is yellow: pixels with much red and green and little blue.
  std::size_t yellow = 0;
  for (std::uint32_t y = 0; y < sheet.height(); ++y)
    for (std::uint32_t x = 0; x < sheet.width(); ++x) {
      const Rgba8 p = sheet.pixel(x, y);
      yellow += p.r > 200 && p.g > 150 && p.b < 100;
    }
  EXPECT_GT(yellow, 100u);
}

TEST(PptdInlineMathDrawing, SheetMatchesGolden) {
  constexpr std::uint32_t kRow = 84, kWidth = 260;
  Pixmap sheet = *Pixmap::create(kWidth, kRow * std::size(kFormulas));
  sheet.fill({255, 255, 255, 255});
  PixmapCanvas canvas(sheet);
  for (std::size_t i = 0; i < std::size(kFormulas); ++i) {
    auto f = lay_out(kFormulas[i]);
    ASSERT_TRUE(f) << kFormulas[i];
    MathPlacement at{0, static_cast<float>(i * kRow), 10, 28, 2, false};
    ASSERT_TRUE(draw_inline_math(canvas, f->view(16), at).ok());
  }
  const auto out = testing::output_dir() / "inline_math_sheet.png";
  testing::save_png(sheet, out);
  const auto golden_path = std::filesystem::path(VEXA_TEST_DIR) / "inline_math_golden.png";
  if (std::getenv("VEXA_UPDATE_GOLDEN")) testing::save_png(sheet, golden_path);
  auto golden = decode_raster(testing::read_file(golden_path));
  ASSERT_TRUE(golden.ok()) << golden.error();
  ASSERT_EQ(golden->width, sheet.width());
  ASSERT_EQ(golden->height, sheet.height());
  // Anti-aliasing may differ by a few levels between cairo builds; a moved or
  // missing glyph changes whole pixels.
  const auto got = sheet.rgba_bytes();
  std::size_t off = 0;
  for (std::size_t i = 0; i < got.size(); ++i) off += std::abs(int(got[i]) - int(golden->rgba[i])) > 8;
  EXPECT_LE(off, got.size() / 1000) << "see " << out;
}

TEST(PptdInlineMathDrawing, EightThreadsDrawDistinctFormulasSafely) {
  // What one thread draws alone is what it draws while seven others draw too,
  // with the face and outline caches filling up under them: each test runs in
  // a process of its own, and laying out touches neither cache.
  constexpr std::size_t kThreads = 8;
  std::vector<testing::LaidOutFormula> formulas;
  for (const char* source : kFormulas) formulas.push_back(*lay_out(source));
  auto size_of = [](std::size_t t) { return 13.0f + static_cast<float>(t); };
  std::vector<std::vector<std::uint8_t>> alone, together(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) together[t] = draw_formula(&formulas[t], size_of(t), 2).rgba_bytes();
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < kThreads; ++t) alone.push_back(draw_formula(&formulas[t], size_of(t), 2).rgba_bytes());
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << kFormulas[t];
}

}  // namespace
}  // namespace pptd::render
