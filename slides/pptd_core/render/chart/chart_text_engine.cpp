#include "pptd_core/render/chart/chart_text_engine.hpp"

#include <cmath>

#include "pptd_core/render/text/text_engine.hpp"

namespace pptd::render::chart {

namespace {

FontSystem& fonts_for(RenderContext& context) {
  auto& fonts = context.chart_fonts;
  if (!fonts || fonts->database().size() != context.fonts.database.size())
    fonts = std::make_shared<FontSystem>(std::make_shared<const platform::fontdb::Database>(context.fonts.database));
  return *fonts;
}

bool starts_helvetica(const platform::fontdb::Database& db, FaceId face) {
  const auto* info = db.face(face);
  if (!info || info->families.empty()) return false;
  std::string lower;
  for (char c : info->families.front()) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.rfind("helvetica", 0) == 0;
}

char32_t scalar_at(const std::string& text, std::uint64_t at) {
  if (at >= text.size()) return 0;
  std::size_t i = std::size_t(at);
  return next_scalar(text, i);
}

}  // namespace

RendererChartTextEngine::RendererChartTextEngine(RenderContext& context) : context_(context) {}
RendererChartTextEngine::~RendererChartTextEngine() = default;

ShapedChartText RendererChartTextEngine::shape(const std::vector<ChartTextRun>& runs, float px) {
  FontSystem& fonts = fonts_for(context_);
  auto buffer = std::make_shared<TextBuffer>(px, px);
  std::vector<TextSpan> spans;
  for (const ChartTextRun& run : runs) {
    RunAttrs a;
    a.family = run.attrs.family;
    a.weight = std::uint16_t(run.attrs.weight);
    a.color = run.attrs.argb;
    a.font_size = px;
    a.line_height = px;
    spans.push_back({run.text, a});
  }
  RunAttrs defaults = spans.empty() ? RunAttrs{} : spans.front().attrs;
  buffer->set_spans(spans, defaults);
  buffer->shape(fonts);
  ShapedChartText out;
  out.line_height = px;
  for (const LayoutLine& line : buffer->layout_lines()) out.line_widths.push_back(line.width);
  if (out.line_widths.empty()) out.line_widths.push_back(0);
  out.engine_data = buffer;
  return out;
}

void RendererChartTextEngine::paint(Canvas& layer, const ShapedChartText& text, const std::vector<ChartTextRun>&,
                                    float, const Transform& to_layer) {
  const auto* buffer = static_cast<const TextBuffer*>(text.engine_data.get());
  if (!buffer) return;
  FontSystem& fonts = fonts_for(context_);
  // Layout pixels to layer pixels: glyphs are rasterised at the size they land at.
  const float k = std::sqrt(std::fabs(to_layer.sx * to_layer.sy - to_layer.kx * to_layer.ky));
  if (!(k > 0) || !std::isfinite(k)) return;
  const Transform linear{to_layer.sx / k, to_layer.ky / k, to_layer.kx / k, to_layer.sy / k, 0, 0};
  const bool upright = std::fabs(linear.sx - 1) < 1e-4f && std::fabs(linear.sy - 1) < 1e-4f && linear.kx == 0 &&
                       linear.ky == 0;
  for (const LayoutLine& line : buffer->layout_lines()) {
    const std::string& source = buffer->line_text(line.line_index);
    for (const LayoutGlyph& glyph : line.glyphs) {
      const GlyphStyle& st = line.style(glyph);
      float y = line.baseline - glyph.y_offset * st.font_size;
      if (starts_helvetica(fonts.database(), glyph.face) && !is_cjk_scalar(scalar_at(source, glyph.start))) {
        y += 0.105f * st.font_size;
      }
      const Point pen = to_layer.apply({glyph.x + glyph.x_offset * st.font_size, y});
      const SubpixelX sx = split_subpixel_x(pen.x);
      const GlyphImage* img = fonts.glyph_image(glyph.face, glyph.glyph, st.weight, st.font_size * k, sx.bin, 0);
      if (!img || img->width == 0 || img->height == 0) continue;
      auto pix = glyph_pixmap(*img, st.color.value_or(0xFF000000u));
      if (!pix) continue;
      Transform place = linear;
      place.tx = upright ? float(sx.whole) : pen.x - sx.bin * 0.25f;
      place.ty = upright ? std::round(pen.y) : pen.y;
      PixmapPaint paint;
      paint.quality = upright ? FilterQuality::Nearest : FilterQuality::Bilinear;
      layer.draw_pixmap(float(img->left), float(-img->top), *pix, paint, place, nullptr);
    }
  }
}

}  // namespace pptd::render::chart
