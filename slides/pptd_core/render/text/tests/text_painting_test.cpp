// Glyph and text painting: shifts, justification, backgrounds, decorations,
// hinting switch, gradients and the line boxes of wrapped engine lines.
#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/text/glyph_painting.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/text/tests/test_fonts.hpp"

namespace pptd::render {
namespace {

using base::testing::ScopedEnv;

RunAttrs attrs(float size = 20, std::uint32_t meta = 0) {
  RunAttrs a;
  a.family = "DejaVu Sans";
  a.font_size = size;
  a.metadata = meta;
  a.color = 0xFF000000u;
  return a;
}

class PptdTextPainting : public ::testing::Test {
 protected:
  std::unique_ptr<FontSystem> fonts_ = testing::test_fonts(false);

  TextBuffer buffer(const std::vector<TextSpan>& spans) {
    TextBuffer b(20, 24);
    b.set_spans(spans, spans.front().attrs);
    b.shape(*fonts_);
    return b;
  }
  Pixmap paint(const TextBuffer& b, const BlockGlyphLists& lists = {}, float scale = 1) {
    Pixmap p = *Pixmap::create(200, 60);
    const Transform a = Transform::translate(10, 10) * Transform::scale(scale, scale);
    paint_block_glyphs(b, *fonts_, p, a, a * Transform::scale(1 / scale, 1 / scale), false, lists, scale, 0, nullptr);
    return p;
  }
  static std::pair<int, int> ink_columns(const Pixmap& p) {
    int lo = INT32_MAX, hi = -1;
    for (std::uint32_t y = 0; y < p.height(); ++y)
      for (std::uint32_t x = 0; x < p.width(); ++x)
        if (p.pixel(x, y).a > 0) lo = std::min(lo, int(x)), hi = std::max(hi, int(x));
    return {lo, hi};
  }
  static std::vector<int> ink_rows_at(const Pixmap& p, std::uint32_t x) {
    std::vector<int> rows;
    for (std::uint32_t y = 0; y < p.height(); ++y)
      if (p.pixel(x, y).a > 200) rows.push_back(int(y));
    return rows;
  }
};

TEST_F(PptdTextPainting, SuperscriptShiftAndGlyphDebugLine) {
  const TextBuffer b = buffer({{"x", attrs(20)}, {"2", attrs(12, kMetaSuperscript)}, {"2", attrs(12, kMetaSubscript)}});
  ScopedEnv debug("PPTD_GLYPH_DEBUG", "");
  ::testing::internal::CaptureStderr();
  paint(b, {}, 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const float base = b.layout_lines()[0].baseline;
  char want[256];
  std::snprintf(want, sizeof want,
                "  glyph line=0 text=\"x\" line_y=%.3f oy=0.000 y_frac=%ld\n"
                "  glyph line=0 text=\"2\" line_y=%.3f oy=0.000 y_frac=%ld\n"
                "  glyph line=0 text=\"2\" line_y=%.3f oy=0.000 y_frac=%ld\n",
                double(base), std::lround(2 * base), double(base), std::lround(2 * (base - 4.2f)), double(base),
                std::lround(2 * (base + 3.0f)));
  EXPECT_EQ(err, want);
}

TEST_F(PptdTextPainting, JustificationMovesGlyphsAfterInteriorSpaces) {
  const TextBuffer b = buffer({{"i i i  ", attrs()}});
  const auto plain = ink_columns(paint(b));
  std::vector<JustificationEntry> j{{0, 10, 5}};
  const auto justified = ink_columns(paint(b, {nullptr, &j, nullptr, nullptr}));
  EXPECT_EQ(justified.first, plain.first);
  EXPECT_NEAR(justified.second - plain.second, 20, 1);  // two interior spaces, trailing ones ignored
}

TEST_F(PptdTextPainting, SpanBackgroundsMergeAcrossSmallGaps) {
  RunAttrs bg = attrs();
  bg.metadata = kMetaBackground;
  bg.background_index = 0;
  std::vector<Color> colours{{0, 0, 1, 1}};
  const TextBuffer gap = buffer({{"a", bg}, {"  ", attrs()}, {"b", bg}});
  const LayoutLine& l = gap.layout_lines()[0];
  const std::uint32_t mid = std::uint32_t(10 + (l.glyphs[1].x + l.glyphs[2].x + l.glyphs[2].w) / 2);
  EXPECT_EQ(paint(gap, {nullptr, nullptr, nullptr, &colours}).pixel(mid, 12).a, 0);  // two rectangles
  // Neighbours of one colour make one rectangle: no seam where they meet.
  const TextBuffer tight = buffer({{"ab", bg}});
  const LayoutLine& t = tight.layout_lines()[0];
  const std::uint32_t seam = std::uint32_t(10 + t.glyphs[0].x + t.glyphs[0].w);
  EXPECT_EQ(paint(tight, {nullptr, nullptr, nullptr, &colours}).pixel(seam, 31), (Rgba8{0, 0, 255, 255}));
}

TEST_F(PptdTextPainting, UnderlineBarsAndHintingSwitch) {
  RunAttrs u = attrs(40);
  u.underline = true;
  TextBuffer b(40, 48);
  b.set_spans({{"    ", u}}, u);
  b.shape(*fonts_);
  const LayoutLine& line = b.layout_lines()[0];
  ASSERT_EQ(line.decorations.size(), 1u);
  const float t = std::max(40 * line.decorations[0].underline_thickness, 1.0f);
  const float y = line.baseline - 40 * line.decorations[0].underline_offset;
  const std::vector<int> rows = ink_rows_at(paint(b), 20);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.front(), 10 + y, 1.01);
  EXPECT_NEAR(rows.back() - rows.front() + 1, t, 1.01);
  const Pixmap plain = paint(buffer({{"Hinted text", attrs()}}));
  {
    ScopedEnv on("PPTD_HINTING", "on");
    const Pixmap same = paint(buffer({{"Hinted text", attrs()}}));
    EXPECT_EQ(same.rgba_bytes(), plain.rgba_bytes());
  }
  ScopedEnv off("PPTD_HINTING", "off");
  const Pixmap unhinted = paint(buffer({{"Hinted text", attrs()}}));
  EXPECT_NE(unhinted.rgba_bytes(), plain.rgba_bytes());
}

TEST_F(PptdTextPainting, SyntheticBoldAndItalic) {
  const auto plain = ink_columns(paint(buffer({{"l", attrs(40)}})));
  const auto italic = ink_columns(paint(buffer({{"l", attrs(40, kMetaSyntheticItalic)}})));
  EXPECT_GE(italic.second - italic.first, plain.second - plain.first + 5);  // rows above the baseline lean right
  const auto bold = ink_columns(paint(buffer({{"l", attrs(40, kMetaSyntheticBold)}})));
  EXPECT_GE(bold.second - bold.first, plain.second - plain.first + 1);
}

Pixmap draw_text(RenderContext& ctx, const std::string& yaml, std::uint32_t w, std::uint32_t h) {
  const YamlValue e = *parse_yaml(yaml);
  const auto content = effective_text_content(e, nullptr);
  auto keys = read_text_content(*content, float(read_bounds(e).width), "t");
  const PlacedText placed = place_text(ctx, *content, *keys, float(read_bounds(e).width), float(read_bounds(e).height));
  Pixmap p = *Pixmap::create(w, h);
  paint_text_element(p, ctx, e, placed.record, 0, 0);
  return p;
}

TEST_F(PptdTextPainting, GradientWithoutPaintLeavesTextInItsColour) {
  RenderContext ctx = make_render_context(nullptr, ".", testing::test_font_context(), 1);
  const std::string text = "content: {text: '\xE2\x96\x88\xE2\x96\x88', fontSize: 40, color: '#FF0000'";
  const Pixmap broken = draw_text(ctx, "bounds: [0, 0, 100, 60]\n" + text + ", gradient: {type: gradient}}", 100, 60);
  EXPECT_EQ(broken.pixel(20, 25), (Rgba8{255, 0, 0, 255}));
  const Pixmap filled = draw_text(
      ctx,
      "bounds: [0, 0, 100, 60]\n" + text +
          ", gradient: {type: gradient, angle: 0, stops: [{offset: 0, color: '#00FF00'}, {offset: 1, color: '#00FF00'}]}}",
      100, 60);
  EXPECT_EQ(filled.pixel(20, 25), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(filled.pixel(95, 55).a, 0);  // only through the glyphs
}

TEST_F(PptdTextPainting, WrappedEngineLinesTakeTheirOwnLineBoxes) {
  RenderContext ctx = make_render_context(nullptr, ".", testing::test_font_context(), 1);
  const YamlValue e = *parse_yaml(
      "bounds: [0, 0, 60, 200]\n"
      "content: {text: '<p>\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2<span style=\"font-size:20px\">\xE5\xAD\x97</span>"
      "\xE6\xBC\xA2\xE5\xAD\x97</p>'}");
  const auto content = effective_text_content(e, nullptr);
  auto keys = read_text_content(*content, 60, "t");
  const PlacedText placed = place_text(ctx, *content, *keys, 60, 200);
  const TextGroup& g = placed.record.groups.at(0);
  const auto& lines = g.buffer->layout_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].line_index, 0u);  // one engine line, two layout lines
  ASSERT_EQ(g.line_boxes.size(), 2u);
  EXPECT_FLOAT_EQ(g.line_boxes[1].top, g.line_boxes[0].height);
  const auto extent = engine_line_extent(g, 0);
  EXPECT_FLOAT_EQ(extent->second, g.line_boxes[1].top + g.line_boxes[1].height);
  ScopedEnv debug("PPTD_GLYPH_DEBUG", "");
  ::testing::internal::CaptureStderr();
  Pixmap p = *Pixmap::create(60, 200);
  paint_text_element(p, ctx, e, placed.record, 0, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  char want[64];
  std::snprintf(want, sizeof want, "line=1 text=\"\xE5\xAD\x97\" line_y=%.3f oy=%.3f", double(lines[1].baseline),
                double(g.line_boxes[1].dy));
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

}  // namespace
}  // namespace pptd::render
