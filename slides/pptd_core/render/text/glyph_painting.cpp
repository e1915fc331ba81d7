#include "pptd_core/render/text/glyph_painting.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/text/line_breaking.hpp"

namespace pptd::render {
namespace {

Color argb_color(std::uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
          float(argb >> 24) / 255.0f};
}

const Color kWhite{1, 1, 1, 1};
const Color kDefaultText{0x33 / 255.0f, 0x33 / 255.0f, 0x33 / 255.0f, 1};

// std::round, in line: the library call was a good part of blending a glyph's pixels.
// Below 2^23 the truncation and the fraction are exact, so the result is the same.
inline float round_half_away(float x) {
  if (!(x >= 0 && x < 8388608.0f)) return std::round(x);
  const float t = float(std::int32_t(x));
  return x - t >= 0.5f ? t + 1 : t;
}

inline void blend_pixel(std::uint32_t& dst, float r, float g, float b, float a) {
  if (a <= 0) return;
  const Rgba8 d = unpack_pixel(dst);
  const float k = 1 - a;
  auto ch = [&](float s, std::uint8_t dv) {
    return std::uint8_t(std::min(255.0f, round_half_away(s * a * 255 + dv * k)));
  };
  dst = pack_pixel(
      {ch(r, d.r), ch(g, d.g), ch(b, d.b), std::uint8_t(std::min(255.0f, round_half_away(a * 255 + d.a * k)))});
}

bool all_spaces(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

float baseline_shift(const GlyphStyle& g) {
  if (g.metadata & kMetaSuperscript) return -0.35f * g.font_size;
  if (g.metadata & kMetaSubscript) return 0.25f * g.font_size;
  return 0;
}

long round_half_away(double v) { return std::lround(v); }

}  // namespace

void blend_unit_square(Pixmap& target, float x, float y, const Color& color) {
  if (!std::isfinite(x) || !std::isfinite(y) || color.a <= 0) return;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  const long px = long(fx), py = long(fy);
  const float wx[2] = {1 - ax, ax}, wy[2] = {1 - ay, ay};
  const long w = target.width(), h = target.height();
  std::uint32_t* words = target.words();
  for (int j = 0; j < 2; ++j) {
    const long yy = py + j;
    if (wy[j] <= 0 || yy < 0 || yy >= h) continue;
    for (int i = 0; i < 2; ++i) {
      const long xx = px + i;
      if (wx[i] <= 0 || xx < 0 || xx >= w) continue;
      blend_pixel(words[std::size_t(yy) * std::size_t(w) + std::size_t(xx)], color.r, color.g, color.b,
                  color.a * wx[i] * wy[j]);
    }
  }
}

void fill_rect_transformed(Pixmap& target, const Transform& transform, const Color& color, float x, float y, float w,
                           float h) {
  if (!(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) ||
      !transform.is_finite())
    return;
  PixmapCanvas canvas(target);
  Paint paint;
  paint.shader = Shader::solid(color);
  canvas.fill_rect({x, y, w, h}, paint, transform, nullptr);
}

std::string glyph_debug_text(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (n + len > 4) break;
    n += len;
  }
  return std::string(text.substr(0, std::min(n, text.size())));
}

void paint_block_glyphs(const TextBuffer& buffer, FontSystem& fonts, Pixmap& target, const Transform& a,
                        const Transform& b, bool mask_mode, const BlockGlyphLists& lists, float scale,
                        float y_offset, std::vector<FormulaPlaceholder>* placeholders) {
  const bool debug = env_switch_set("PPTD_GLYPH_DEBUG");
  const char* hinting = std::getenv("PPTD_HINTING");
  const std::uint32_t flags = hinting && std::strcmp(hinting, "off") == 0 ? kGlyphNoHinting : 0;
  const long ox = round_half_away(b.tx), oy = round_half_away(b.ty);
  const auto& layout = buffer.layout_lines();
  for (std::size_t k = 0; k < layout.size(); ++k) {
    // A released line is shaped again for its glyphs, one line at a time.
    std::optional<LayoutLine> again;
    if (layout[k].released) again = buffer.placed_line(fonts, k);
    const LayoutLine& line = again ? *again : layout[k];
    const std::string& text = buffer.line_text(line.line_index);
    auto glyph_text = [&](const LayoutGlyph& g) {
      return std::string_view(text).substr(std::min<std::size_t>(g.start, text.size()),
                                           g.end > g.start ? std::min<std::size_t>(g.end, text.size()) - g.start : 0);
    };
    // 1. Line shift: this layout line's own offset, the margins above it.
    float s = y_offset;
    if (lists.line_offsets && k < lists.line_offsets->size()) s += (*lists.line_offsets)[k];
    if (lists.top_margins)
      for (const auto& [p, m] : *lists.top_margins)
        if (p <= line.line_index) s += m;
    // 2. Justification of this engine line.
    float e = 0;
    std::uint64_t trailing = UINT64_MAX;
    if (lists.justifications) {
      for (const JustificationEntry& j : *lists.justifications) {
        if (j.line == line.line_index) {
          e = j.extra_per_space;
          trailing = j.trailing_space_start;
          break;
        }
      }
    }
    // 3. Span backgrounds, neighbouring glyphs of one colour merged.
    if (lists.span_backgrounds && !lists.span_backgrounds->empty()) {
      constexpr std::size_t kNone = SIZE_MAX;
      std::size_t open = kNone;
      float x0 = 0, x1 = 0;
      auto close = [&]() {
        if (open != kNone && open < lists.span_backgrounds->size())
          fill_rect_transformed(target, a, mask_mode ? kWhite : (*lists.span_backgrounds)[open], x0, line.top + s,
                                x1 - x0, line.height);
        open = kNone;
      };
      for (const LayoutGlyph& g : line.glyphs) {
        const GlyphStyle& st = line.style(g);
        const bool has = (st.metadata & kMetaBackground) && st.background_index;
        if (has && open != kNone && *st.background_index == open && g.x <= x1 + 1.0f) {
          x1 = std::max(x1, g.x + g.w);
          continue;
        }
        close();
        if (has) {
          open = *st.background_index;
          x0 = g.x;
          x1 = g.x + g.w;
        }
      }
      close();
    }
    // 4. Glyphs.
    float u = 0;
    for (const LayoutGlyph& g : line.glyphs) {
      const std::string_view gt = glyph_text(g);
      const GlyphStyle& st = line.style(g);
      if (st.metadata & kMetaMathPlaceholder) {
        if (placeholders && st.math_index) placeholders->push_back({*st.math_index, u + g.x, s + line.baseline});
        if (e > 0 && g.start < trailing && all_spaces(gt)) u += e;
        continue;
      }
      const float v = baseline_shift(st);
      const float draw_u = u;
      if (e > 0 && g.start < trailing && all_spaces(gt)) u += e;
      const long Y = round_half_away(double(scale) * (-g.y_offset * st.font_size + v + line.baseline + s));
      const SubpixelX X = split_subpixel_x(scale * (draw_u + g.x + st.font_size * g.x_offset));
      if (debug) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " line_y=%.3f oy=%.3f y_frac=%ld\n", double(line.baseline), double(s), Y);
        const std::string out = "  glyph line=" + std::to_string(k) + " text=" + debug_quote(glyph_debug_text(gt)) + buf;
        std::fwrite(out.data(), 1, out.size(), stderr);
      }
      const GlyphImage* img = fonts.glyph_image(g.face, g.glyph, st.weight, st.font_size * scale, X.bin, flags);
      if (!img || img->width == 0 || img->height == 0) continue;
      const long gx = ox + X.whole + img->left;
      const long gy = oy + Y - img->top;
      const bool italic = (st.metadata & kMetaSyntheticItalic) != 0;
      const bool bold = (st.metadata & kMetaSyntheticBold) != 0;
      const float d = 0.0125f * st.font_size * scale;
      {
        // A glyph wholly off the target is passed over rather than tried pixel by pixel;
        // the margin holds what slanting and emboldening move (a long text's lines are
        // mostly off the page).
        long m = 0;
        if (img->kind == GlyphImage::Kind::mask && (italic || bold)) {
          m = 2 + long(std::ceil(double(d)));
          if (italic) m += long(std::ceil(0.2493 * (double(img->height) + std::fabs(double(img->top)))));
        }
        if (std::isfinite(d) && d < 1e6f && (gy + long(img->height) + m < 0 || gy - m >= long(target.height()) || gx + long(img->width) + m < 0 ||
            gx - m >= long(target.width())))
          continue;
      }
      if (img->kind == GlyphImage::Kind::color) {
        std::uint32_t* words = target.words();
        for (std::uint32_t j = 0; j < img->height; ++j) {
          const long yy = gy + long(j);
          if (yy < 0 || yy >= long(target.height())) continue;
          for (std::uint32_t i = 0; i < img->width; ++i) {
            const long xx = gx + long(i);
            if (xx < 0 || xx >= long(target.width())) continue;
            const std::uint8_t* p = &img->data[(std::size_t(j) * img->width + i) * 4];
            if (p[3] == 0) continue;
            std::uint32_t& d = words[std::size_t(yy) * target.width() + std::size_t(xx)];
            const Rgba8 dv = unpack_pixel(d);
            const unsigned inv = 255 - p[3];
            auto ch = [&](std::uint8_t sv, std::uint8_t dd) { return std::uint8_t(sv + (dd * inv + 127) / 255); };
            d = pack_pixel({ch(p[0], dv.r), ch(p[1], dv.g), ch(p[2], dv.b), ch(p[3], dv.a)});
          }
        }
        continue;
      }
      Color c = mask_mode ? kWhite : (st.color ? argb_color(*st.color) : kDefaultText);
      c.a = 1;
      const bool whole = !italic && !bold;
      std::uint32_t* words = target.words();
      if (st.metadata & kMetaUpright) {
        // A quarter turn back about the middle of the glyph's em box maps pixels onto
        // pixels; the layout is turned the other way when it is composited.
        const long cx = X.whole + long(std::lround(0.5 * double(g.w) * double(scale)));
        const long cy = Y - long(std::lround(0.38 * double(st.font_size) * double(scale)));
        for (std::uint32_t j = 0; j < img->height; ++j) {
          const long row = long(j) - img->top;
          for (std::uint32_t i = 0; i < img->width; ++i) {
            const std::uint8_t cov = img->data[std::size_t(j) * img->width + i];
            if (cov == 0) continue;
            const long col = X.whole + img->left + long(i);
            const long xx = ox + cx + (Y + row - cy), yy = oy + cy - (col - cx);
            if (xx >= 0 && yy >= 0 && xx < long(target.width()) && yy < long(target.height()))
              blend_pixel(words[std::size_t(yy) * target.width() + std::size_t(xx)], c.r, c.g, c.b, cov / 255.0f);
          }
        }
        continue;
      }
      for (std::uint32_t j = 0; j < img->height; ++j) {
        const long row = long(j) - img->top;
        for (std::uint32_t i = 0; i < img->width; ++i) {
          const std::uint8_t cov = img->data[std::size_t(j) * img->width + i];
          if (cov == 0) continue;
          const long col = X.whole + img->left + long(i);
          Color pc = c;
          pc.a = cov / 255.0f;
          if (whole) {
            // Whole-pixel translation: the unit square is exactly one pixel.
            const long xx = ox + col, yy = oy + Y + row;
            if (xx >= 0 && yy >= 0 && xx < long(target.width()) && yy < long(target.height()))
              blend_pixel(words[std::size_t(yy) * target.width() + std::size_t(xx)], pc.r, pc.g, pc.b, pc.a);
            continue;
          }
          const float px = float(ox) + float(col) - (italic ? 0.2493f * float(row) : 0.0f);
          const float py = float(oy + Y + row);
          if (!bold) {
            blend_unit_square(target, px, py, pc);
          } else {
            for (float dy : {-d, d})
              for (float dx : {-d, d}) blend_unit_square(target, px + dx, py + dy, pc);
          }
        }
      }
    }
    // 5. Decorations, at the engine's extent (no justification shift).
    for (const DecorationSpan& dec : line.decorations) {
      if (dec.end <= dec.first || dec.end > line.glyphs.size()) continue;
      float x0 = INFINITY, x1 = -INFINITY;
      for (std::size_t i = dec.first; i < dec.end; ++i) {
        x0 = std::min(x0, line.glyphs[i].x);
        x1 = std::max(x1, line.glyphs[i].x + line.glyphs[i].w);
      }
      if (!(x0 < x1)) continue;
      const float v = baseline_shift(line.style(line.glyphs[dec.first]));
      const float size = dec.font_size;
      auto pick = [&](const std::optional<std::uint32_t>& own) {
        if (mask_mode) return kWhite;
        if (own) return argb_color(*own);
        if (dec.text_color) return argb_color(*dec.text_color);
        return kDefaultText;
      };
      if (dec.underline) {
        const float t = std::max(size * dec.underline_thickness, 1.0f);
        const float y = s + line.baseline + v - size * dec.underline_offset;
        const Color col = pick(dec.underline_color);
        fill_rect_transformed(target, a, col, x0, y, x1 - x0, t);
        if (dec.underline == 2) fill_rect_transformed(target, a, col, x0, y + 2 * t, x1 - x0, t);
      }
      if (dec.strike) {
        const float t = std::max(size * dec.strikeout_thickness, 1.0f);
        const float y = s + line.baseline + v - size * dec.strikeout_offset;
        fill_rect_transformed(target, a, pick(dec.strike_color), x0, y, x1 - x0, t);
      }
    }
  }
}

}  // namespace pptd::render
