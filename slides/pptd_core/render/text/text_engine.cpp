#include "pptd_core/render/text/text_engine.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/render/canvas.hpp"

namespace pptd::render {
namespace {

RunAttrs attrs_of(const TextStyle& style) {
  RunAttrs a;
  a.family = style.family;
  a.weight = style.weight;
  a.italic = style.italic;
  a.font_size = style.font_size;
  a.letter_spacing = style.letter_spacing;
  a.color = style.color;
  a.metadata = style.metadata;
  return a;
}

TextBuffer one_line(FontSystem& fonts, const TextStyle& style, std::string_view text) {
  TextBuffer buffer(style.font_size, style.font_size);
  const RunAttrs a = attrs_of(style);
  buffer.set_spans({TextSpan{std::string(text), a}}, a);
  buffer.shape(fonts);
  return buffer;
}

}  // namespace

std::optional<Pixmap> glyph_pixmap(const GlyphImage& image, std::uint32_t argb) {
  const float r = float((argb >> 16) & 0xFF), g = float((argb >> 8) & 0xFF), b = float(argb & 0xFF);
  const float alpha = float(argb >> 24) / 255.0f;
  std::vector<std::uint8_t> rgba(std::size_t(image.width) * image.height * 4);
  for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
    if (image.kind == GlyphImage::Kind::color) {
      for (int c = 0; c < 4; ++c) rgba[i * 4 + c] = image.data[i * 4 + c];
    } else {
      const float a = image.data[i] / 255.0f * alpha;
      rgba[i * 4 + 0] = std::uint8_t(std::lround(r * a));
      rgba[i * 4 + 1] = std::uint8_t(std::lround(g * a));
      rgba[i * 4 + 2] = std::uint8_t(std::lround(b * a));
      rgba[i * 4 + 3] = std::uint8_t(std::lround(255 * a));
    }
  }
  return Pixmap::from_rgba(image.width, image.height, rgba);
}

TextMeasure measure_text(FontSystem& fonts, const TextStyle& style, std::string_view text) {
  TextMeasure m;
  const TextBuffer buffer = one_line(fonts, style, text);
  for (const LayoutLine& line : buffer.layout_lines()) {
    float w = 0;
    for (const LayoutGlyph& g : line.glyphs) w = std::max(w, g.x + g.w);
    m.width = std::max(m.width, w);
    m.ascent = std::max(m.ascent, line.max_ascent);
    m.descent = std::max(m.descent, line.max_descent);
  }
  return m;
}

void paint_text(Canvas& canvas, FontSystem& fonts, const TextStyle& style, std::string_view text, float x,
                float baseline, const Transform& to_device, float scale) {
  if (!(scale > 0)) return;
  const TextBuffer buffer = one_line(fonts, style, text);
  const std::uint32_t argb = style.color.value_or(0xFF333333u);
  const Transform linear{to_device.sx / scale, to_device.ky / scale, to_device.kx / scale, to_device.sy / scale, 0, 0};
  for (const LayoutLine& line : buffer.layout_lines()) {
    for (const LayoutGlyph& glyph : line.glyphs) {
      const GlyphStyle& st = line.style(glyph);
      const Point pen = to_device.apply({x + glyph.x + glyph.x_offset * st.font_size,
                                         baseline - glyph.y_offset * st.font_size});
      const SubpixelX sx = split_subpixel_x(pen.x);
      const float fy = std::round(pen.y);
      const GlyphImage* img =
          fonts.glyph_image(glyph.face, glyph.glyph, st.weight, st.font_size * scale, sx.bin, 0);
      if (!img || img->width == 0 || img->height == 0) continue;
      auto pix = glyph_pixmap(*img, argb);
      if (!pix) continue;
      Transform place = linear;
      place.tx = float(sx.whole);
      place.ty = fy;
      if (!linear.is_identity()) place.tx = pen.x - sx.bin * 0.25f;
      PixmapPaint paint;
      paint.quality = linear.is_identity() ? FilterQuality::Nearest : FilterQuality::Bilinear;
      canvas.draw_pixmap(float(img->left), float(-img->top), *pix, paint, place, nullptr);
    }
  }
}

}  // namespace pptd::render
