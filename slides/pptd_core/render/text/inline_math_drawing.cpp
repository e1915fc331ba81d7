#include "pptd_core/render/text/inline_math_drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

#include "base/unicode_text.hpp"
#include "morvel-font-loader/math_fonts.hpp"
#include "morvel-font/symbols.hpp"

namespace pptd::render {
namespace {

using morvel::FontId;

constexpr FontId kMainRegular = 7;
constexpr FontId kCjkRegular = 19;
constexpr FontId kCjkFallback = 20;
constexpr FontId kEmoji = 21;

Paint math_solid_paint(const morvel::Color& c, bool solid_white) {
  Paint paint;
  if (solid_white) {
    paint.shader = Shader::solid({1, 1, 1, 1});
  } else if (std::isnan(c.red) || std::isnan(c.green) || std::isnan(c.blue) || std::isnan(c.alpha)) {
    paint.shader = Shader::solid({0, 0, 0, 0});
  } else {
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    paint.shader = Shader::solid({clamp(c.red), clamp(c.green), clamp(c.blue), clamp(c.alpha)});
  }
  return paint;
}

bool is_scalar_value(std::uint32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// Fills (left, top)-(right, bottom) in canvas pixels; nothing for a non-finite or reversed box.
bool fill_pixel_rect(Canvas& canvas, float left, float top, float right, float bottom, const Paint& paint) {
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return false;
  if (right < left || bottom < top) return false;
  canvas.fill_rect({left, top, right - left, bottom - top}, paint, Transform::identity(), nullptr);
  return true;
}

bool drawable(const Path& path) { return path.verbs().size() > 1 && path.is_finite() && path.bounds().has_value(); }

// The faces of one call, opened on first use.
class CallFaces {
 public:
  explicit CallFaces(morvel::MathFontSet set) : set_(std::move(set)) {}

  const morvel::MathFaceReader* reader(FontId id) {
    auto it = set_.find(id);
    if (it == set_.end()) return nullptr;
    auto [slot, fresh] = readers_.try_emplace(id);
    // A file that does not parse stays null: its glyphs go down the chain.
    if (fresh) slot->second = morvel::MathFaceReader::open(it->second);
    return slot->second.get();
  }

  FontId id_of(const std::string& name) {
    auto it = names_.find(name);
    if (it == names_.end()) {
      FontId id = morvel::font_id_from_name(name);
      if (id == morvel::kNoFont) id = kMainRegular;
      it = names_.emplace(name, id).first;
    }
    return it->second;
  }

 private:
  morvel::MathFontSet set_;
  std::map<FontId, std::unique_ptr<morvel::MathFaceReader>> readers_;
  std::map<std::string, FontId, std::less<>> names_;
};

bool draw_math_glyph(Canvas& canvas, FontId font_id, const morvel::MathFaceReader& face, std::uint16_t glyph_id,
                     const Paint& paint, float x, float y, float size_px) {
  const morvel::SharedOutline outline =
      morvel::cached_outline(font_id, glyph_id, [&] { return face.outline(glyph_id); });
  if (!outline || outline->empty()) return false;
  const float em = size_px / static_cast<float>(std::max<std::uint16_t>(face.units_per_em(), 1));
  auto map = [&](morvel::OutlinePoint p) { return Point{x + em * p.x, y - em * p.y}; };
  Path path;
  const Point first = map(outline->front().start);
  path.move_to(first.x, first.y);
  Point previous_end = first;
  for (const morvel::OutlineCurve& curve : *outline) {
    const Point start = map(curve.start);
    if (std::fabs(start.x - previous_end.x) > 0.01f || std::fabs(start.y - previous_end.y) > 0.01f) {
      path.close();
      path.move_to(start.x, start.y);
    }
    const Point end = map(curve.end);
    switch (curve.kind) {
      case morvel::OutlineCurve::line: path.line_to(end.x, end.y); break;
      case morvel::OutlineCurve::quad: {
        const Point c = map(curve.c1);
        path.quad_to(c.x, c.y, end.x, end.y);
        break;
      }
      case morvel::OutlineCurve::cubic: {
        const Point c1 = map(curve.c1), c2 = map(curve.c2);
        path.cubic_to(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        break;
      }
    }
    previous_end = end;
  }
  path.close();
  if (!drawable(path)) return false;
  canvas.fill_path(path, paint, FillRule::NonZero, Transform::identity(), nullptr);
  return true;
}

// A colour glyph (an emoji face's bitmap strike) drawn as the text engine
// draws one: its own colours, on whole pixels from the pen position.
bool draw_color_glyph(Canvas& canvas, const morvel::MathFaceReader& face, std::uint16_t glyph_id, float x, float y,
                      float size_px) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  auto image = face.color_glyph(glyph_id, size_px);
  if (!image) return false;
  auto pixmap = Pixmap::from_rgba(image->width, image->height, image->data);
  if (!pixmap) return false;
  const float left = std::round(x) + static_cast<float>(image->left);
  const float top = std::round(y) - static_cast<float>(image->top);
  canvas.draw_pixmap(left, top, *pixmap, PixmapPaint{}, Transform::identity(), nullptr);
  return true;
}

// Builds one path from commands [begin, end) placed at (x, y) with em_px pixels per em.
Path build_path(std::span<const morvel::PathCommand> commands, float x, float y, float em_px) {
  Path path;
  auto px = [&](double v) { return x + em_px * static_cast<float>(v); };
  auto py = [&](double v) { return y + em_px * static_cast<float>(v); };
  for (const morvel::PathCommand& c : commands) {
    switch (c.tag) {
      case morvel::PathCommand::move_to: path.move_to(px(c.v[0]), py(c.v[1])); break;
      case morvel::PathCommand::line_to: path.line_to(px(c.v[0]), py(c.v[1])); break;
      case morvel::PathCommand::cubic_to:
        path.cubic_to(px(c.v[0]), py(c.v[1]), px(c.v[2]), py(c.v[3]), px(c.v[4]), py(c.v[5]));
        break;
      case morvel::PathCommand::quad_to: path.quad_to(px(c.v[0]), py(c.v[1]), px(c.v[2]), py(c.v[3])); break;
      case morvel::PathCommand::close: path.close(); break;
    }
  }
  return path;
}

std::size_t draw_math_path(Canvas& canvas, const std::vector<morvel::PathCommand>& commands, bool fill,
                           const Paint& paint, float x, float y, float em_px, float stroke_width) {
  std::size_t drawn = 0;
  if (!fill) {
    Path path = build_path(commands, x, y, em_px);
    if (!drawable(path)) return 0;
    Stroke stroke;
    stroke.width = stroke_width;
    stroke.cap = LineCap::Butt;
    stroke.join = LineJoin::Miter;
    stroke.miter_limit = 4;
    canvas.stroke_path(path, paint, stroke, Transform::identity(), nullptr);
    return 1;
  }
  // Each contour on its own, so overlapping contours of one path do not cancel.
  std::size_t begin = 0;
  for (std::size_t i = 1; i <= commands.size(); ++i) {
    if (i < commands.size() && commands[i].tag != morvel::PathCommand::move_to) continue;
    Path piece = build_path(std::span(commands).subspan(begin, i - begin), x, y, em_px);
    if (drawable(piece)) {
      canvas.fill_path(piece, paint, FillRule::EvenOdd, Transform::identity(), nullptr);
      ++drawn;
    }
    begin = i;
  }
  return drawn;
}

}  // namespace

base::Result<MathDrawStats> draw_inline_math(Canvas& canvas, const MathRunView& run, const MathPlacement& at) {
  auto fonts = morvel::load_math_fonts(run.items);
  if (!fonts.ok()) return base::fail(fonts.error());
  CallFaces faces(std::move(*fonts));
  MathDrawStats stats;

  const float em_px = at.scale * run.font_px;
  auto place_x = [&](double x) { return at.origin_x + at.scale * (at.pen_x + run.font_px * static_cast<float>(x)); };
  auto place_y = [&](double y) {
    return at.origin_y + at.scale * (at.baseline_y + run.font_px * static_cast<float>(y - run.ascent_em));
  };

  for (const morvel::DisplayItem& item : run.items) {
    if (const auto* g = std::get_if<morvel::GlyphItem>(&item)) {
      const FontId id = faces.id_of(g->font_name);
      std::uint32_t cp = g->code_point;
      // The KaTeX faces keep their styled alphabets at the ASCII positions.
      if (auto [face, plain] = morvel::math_alphanumeric_font(cp); face == id) cp = plain;
      if (!is_scalar_value(cp)) cp = 0xFFFD;
      const float size_px = em_px * static_cast<float>(g->size);
      const float x = place_x(g->x), y = place_y(g->y);
      const Paint paint = math_solid_paint(g->color, at.solid_white);
      // Emoji try the colour emoji face before the two text fallbacks.
      const bool emoji = base::isEmoji(cp);
      std::array<FontId, 5> chain{id, kMainRegular, emoji ? kEmoji : kCjkRegular, emoji ? kCjkRegular : kCjkFallback,
                                  emoji ? kCjkFallback : kEmoji};
      const std::size_t tried = emoji ? 5 : 4;
      bool drawn = false;
      for (std::size_t k = 0; k < tried && !drawn; ++k) {
        if (k > 0 && chain[k] == id) continue;
        const morvel::MathFaceReader* reader = faces.reader(chain[k]);
        if (!reader) continue;
        const std::uint16_t glyph = reader->glyph_index(cp);
        if (glyph == 0) continue;
        drawn = draw_math_glyph(canvas, chain[k], *reader, glyph, paint, x, y, size_px) ||
                draw_color_glyph(canvas, *reader, glyph, x, y, size_px);
      }
      ++(drawn ? stats.glyphs_drawn : stats.glyphs_missing);
    } else if (const auto* rule = std::get_if<morvel::LineItem>(&item)) {
      const float thickness = std::max(em_px * static_cast<float>(rule->thickness), 1.0f);
      const float width = em_px * static_cast<float>(rule->width);
      const float x = place_x(rule->x), top = place_y(rule->y) - thickness / 2;
      const Paint paint = math_solid_paint(rule->color, at.solid_white);
      if (!rule->dashed) {
        stats.shapes_drawn += fill_pixel_rect(canvas, x, top, x + width, top + thickness, paint);
        continue;
      }
      const double dash = std::max(4.0 * thickness, 2.0), period = 2 * dash;
      if (!std::isfinite(x) || !std::isfinite(width)) continue;
      // Dashes outside the canvas show nothing: start and stop at its edges, so
      // a huge rule cannot cost millions of fills.
      const double end = std::min<double>(x + width, static_cast<double>(canvas.width()) + period);
      const double first = x < -period ? std::floor((-period - x) / period) : 0.0;
      const double start = x + first * period;
      const auto most = static_cast<std::size_t>(static_cast<double>(canvas.width()) / period) + 4;
      for (std::size_t i = 0; i < most; ++i) {
        const double dx = start + static_cast<double>(i) * period;
        if (!(dx < end)) break;
        // The last dash is never shorter than 2 pixels.
        const double len = std::max(std::min(dash, static_cast<double>(x) + width - dx), 2.0);
        stats.shapes_drawn += fill_pixel_rect(canvas, static_cast<float>(dx), top, static_cast<float>(dx + len),
                                              top + thickness, paint);
      }
    } else if (const auto* rect = std::get_if<morvel::RectItem>(&item)) {
      const float x = place_x(rect->x), y = place_y(rect->y);
      // Thin frame sides stay visible.
      const float w = std::max(em_px * static_cast<float>(rect->width), 2.0f);
      const float h = std::max(em_px * static_cast<float>(rect->height), 2.0f);
      stats.shapes_drawn += fill_pixel_rect(canvas, x, y, x + w, y + h, math_solid_paint(rect->color, at.solid_white));
    } else if (const auto* path = std::get_if<morvel::PathItem>(&item)) {
      stats.shapes_drawn += draw_math_path(canvas, path->commands, path->filled,
                                           math_solid_paint(path->color, at.solid_white), place_x(path->x),
                                           place_y(path->y), em_px, 1.5f * at.scale);
    }
  }
  return stats;
}

void draw_math(Canvas& canvas, const MathRunView& run, const MathPlacement& at) {
  // A formula that runs out of memory while drawing is left out, as one whose
  // fonts are missing; the page and the rest of its text go on.
  try {
    (void)draw_inline_math(canvas, run, at);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace pptd::render
