// The pixmap canvas over cairo. Pixmap words already have cairo's ARGB32 layout, so
// surfaces wrap the pixels in place; masks are copied to cairo's A8 stride.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "pptd_core/render/canvas.hpp"

namespace pptd::render {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

Surface wrap(const Pixmap& p) {
  auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(p.words()));
  return Surface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, int(p.width()), int(p.height()),
                                                     int(p.width()) * 4));
}

Surface a8_from(const Mask& m) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_A8, int(m.width()), int(m.height())));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(s.get());
  unsigned char* dst = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (std::uint32_t y = 0; y < m.height(); ++y) {
    std::memcpy(dst + std::size_t(y) * stride, m.data().data() + std::size_t(y) * m.width(), m.width());
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

cairo_operator_t op(BlendMode b) {
  switch (b) {
    case BlendMode::SourceOver: return CAIRO_OPERATOR_OVER;
    case BlendMode::Source: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_matrix_t matrix(const Transform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.sx, t.ky, t.kx, t.sy, t.tx, t.ty);
  return m;
}

bool usable(const Transform& t) { return t.is_finite() && t.invert().has_value(); }

void add_path(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  const auto& pts = path.points();
  std::size_t i = 0;
  Point current{};
  for (Path::Verb v : path.verbs()) {
    switch (v) {
      case Path::Verb::Move:
        current = pts[i++];
        cairo_move_to(cr, current.x, current.y);
        break;
      case Path::Verb::Line:
        current = pts[i++];
        cairo_line_to(cr, current.x, current.y);
        break;
      case Path::Verb::Quad: {
        const Point q = pts[i], p = pts[i + 1];
        i += 2;
        const double c1x = current.x + 2.0 / 3.0 * (q.x - current.x), c1y = current.y + 2.0 / 3.0 * (q.y - current.y);
        const double c2x = p.x + 2.0 / 3.0 * (q.x - p.x), c2y = p.y + 2.0 / 3.0 * (q.y - p.y);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, p.x, p.y);
        current = p;
        break;
      }
      case Path::Verb::Cubic:
        cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
        current = pts[i + 2];
        i += 3;
        break;
      case Path::Verb::Close: {
        cairo_close_path(cr);
        double x, y;
        cairo_get_current_point(cr, &x, &y);
        current = {float(x), float(y)};
        break;
      }
    }
  }
}

template <typename G>
Pattern gradient_pattern(cairo_pattern_t* raw, const G& g, const Transform& own) {
  Pattern p(raw);
  for (const auto& s : g.stops) cairo_pattern_add_color_stop_rgba(p.get(), s.position, s.color.r, s.color.g, s.color.b, s.color.a);
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
  if (auto inv = own.invert()) {
    cairo_matrix_t m = matrix(*inv);
    cairo_pattern_set_matrix(p.get(), &m);
  }
  return p;
}

void set_source(cairo_t* cr, const Shader& shader) {
  if (const auto* c = std::get_if<Color>(&shader.kind)) {
    cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
  } else if (const auto* l = std::get_if<LinearGradient>(&shader.kind)) {
    auto p = gradient_pattern(cairo_pattern_create_linear(l->start.x, l->start.y, l->end.x, l->end.y), *l, shader.transform);
    cairo_set_source(cr, p.get());
  } else if (const auto* r = std::get_if<RadialGradient>(&shader.kind)) {
    auto p = gradient_pattern(cairo_pattern_create_radial(r->start.x, r->start.y, r->start_radius, r->end.x, r->end.y,
                                                          r->end_radius),
                              *r, shader.transform);
    cairo_set_source(cr, p.get());
  } else if (const auto* h = std::get_if<HatchPattern>(&shader.kind)) {
    cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    if (cairo_surface_status(cell) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(cell);
      cairo_set_source_rgba(cr, h->background.r, h->background.g, h->background.b, h->background.a);
      return;
    }
    cairo_surface_flush(cell);
    unsigned char* data = cairo_image_surface_get_data(cell);
    const int stride = cairo_image_surface_get_stride(cell);
    auto word = [](const Color& c) {
      auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      const float a = std::clamp(c.a, 0.0f, 1.0f);
      return byte(a) << 24 | byte(c.r * a) << 16 | byte(c.g * a) << 8 | byte(c.b * a);
    };
    const std::uint32_t fg = word(h->foreground), bg = word(h->background);
    for (int y = 0; y < 8; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
      for (int x = 0; x < 8; ++x) row[x] = (h->rows[std::size_t(y)] & (0x80 >> x)) ? fg : bg;
    }
    cairo_surface_mark_dirty(cell);
    Pattern p(cairo_pattern_create_for_surface(cell));
    cairo_surface_destroy(cell);
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p.get(), CAIRO_FILTER_NEAREST);
    float k = h->cell > 0 && std::isfinite(h->cell) ? h->cell : kHatchCellPoints;
    // A whole number of device pixels per pattern pixel keeps the dots and lines even.
    cairo_matrix_t to_device;
    cairo_get_matrix(cr, &to_device);
    const double device_scale = std::hypot(to_device.xx, to_device.yx);
    if (device_scale > 0 && std::isfinite(device_scale)) {
      k = float(std::max(1.0, std::round(k * device_scale)) / device_scale);
    }
    Transform to_cell = Transform::scale(1 / k, 1 / k);
    if (auto inv = shader.transform.invert()) to_cell = to_cell * *inv;
    cairo_matrix_t m = matrix(to_cell);
    cairo_pattern_set_matrix(p.get(), &m);
    cairo_set_source(cr, p.get());
  }
}

// The device pixels [x0, x1) × [y0, y1) an operation can touch, inside the target.
struct PixelBox {
  bool known = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Device bounds of geometry, grown by `pad` pixels plus one for anti-aliasing; not
// known when they are not finite.
PixelBox touched_pixels(const Path& path, const Transform& transform, double pad, const Pixmap& target) {
  const auto b = path.transformed(transform).bounds();
  if (!b) return {};
  const double x0 = std::floor(b->x - pad - 1), y0 = std::floor(b->y - pad - 1);
  const double x1 = std::ceil(double(b->x) + b->w + pad + 1), y1 = std::ceil(double(b->y) + b->h + pad + 1);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
  PixelBox box;
  box.known = true;
  box.x0 = int(std::clamp(x0, 0.0, double(target.width())));
  box.y0 = int(std::clamp(y0, 0.0, double(target.height())));
  box.x1 = int(std::clamp(x1, 0.0, double(target.width())));
  box.y1 = int(std::clamp(y1, 0.0, double(target.height())));
  return box;
}

// The part of a mask under a box, as its own A8 surface.
Surface a8_part(const Mask& m, const PixelBox& box) {
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(s.get());
  unsigned char* dst = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < h; ++y) {
    std::memcpy(dst + std::size_t(y) * stride, m.data().data() + std::size_t(box.y0 + y) * m.width() + box.x0,
                std::size_t(w));
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

bool mask_opaque_over(const Mask& mask, const PixelBox& box) {
  for (int y = box.y0; y < box.y1; ++y) {
    const std::uint8_t* row = mask.data().data() + std::size_t(y) * mask.width();
    for (int x = box.x0; x < box.x1; ++x) {
      if (row[x] != 255) return false;
    }
  }
  return true;
}

// Runs one drawing operation on the target: in a group when a clip mask is given, so
// the mask applies to the operation's result as a whole. With the pixels the
// operation can touch known, a mask that is opaque over all of them is skipped and
// the group is limited to them (a clipped operation then costs what it draws, not the
// whole target).
template <typename Body>
void draw(Pixmap& target, const Transform& transform, const Mask* clip, BlendMode blend,
          const PixelBox& touched, Body&& body) {
  if (!usable(transform)) return;
  if (clip && (clip->width() != target.width() || clip->height() != target.height())) return;
  if (clip && touched.known && mask_opaque_over(*clip, touched)) clip = nullptr;
  Surface surface = wrap(target);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
  Context cr(cairo_create(surface.get()));
  Surface mask_surface;
  int mask_x = 0, mask_y = 0;
  if (clip) {
    if (touched.known) {
      if (touched.x0 >= touched.x1 || touched.y0 >= touched.y1) return;  // nothing inside the target
      mask_surface = a8_part(*clip, touched);
      mask_x = touched.x0, mask_y = touched.y0;
      cairo_rectangle(cr.get(), touched.x0, touched.y0, touched.x1 - touched.x0, touched.y1 - touched.y0);
      cairo_clip(cr.get());
    } else {
      mask_surface = a8_from(*clip);
    }
    if (!mask_surface) return;
    cairo_push_group(cr.get());
  } else {
    cairo_set_operator(cr.get(), op(blend));
  }
  cairo_matrix_t m = matrix(transform);
  cairo_set_matrix(cr.get(), &m);
  body(cr.get());
  if (clip) {
    cairo_pop_group_to_source(cr.get());
    cairo_identity_matrix(cr.get());
    cairo_set_operator(cr.get(), op(blend));
    cairo_mask_surface(cr.get(), mask_surface.get(), mask_x, mask_y);
  }
  cairo_surface_flush(surface.get());
}

}  // namespace

void PixmapCanvas::fill_rect(const Rect& rect, const Paint& paint, const Transform& transform, const Mask* clip) {
  Path p;
  p.add_rect(rect);
  fill_path(p, paint, FillRule::NonZero, transform, clip);
}

void PixmapCanvas::fill_path(const Path& path, const Paint& paint, FillRule rule, const Transform& transform,
                             const Mask* clip) {
  if (path.empty() || !path.is_finite()) return;
  const PixelBox touched = clip ? touched_pixels(path, transform, 0, target_) : PixelBox{};
  draw(target_, transform, clip, paint.blend, touched, [&](cairo_t* cr) {
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    add_path(cr, path);
    set_source(cr, paint.shader);
    cairo_fill(cr);
  });
}

void PixmapCanvas::stroke_path(const Path& path, const Paint& paint, const Stroke& stroke, const Transform& transform,
                               const Mask* clip) {
  if (path.empty() || !path.is_finite() || !std::isfinite(stroke.width) || stroke.width < 0 ||
      !std::isfinite(stroke.miter_limit))
    return;
  PixelBox touched;
  if (clip) {
    // Joins reach miter_limit × half the width; square caps √2 × half the width.
    const double reach = std::max(double(stroke.miter_limit), 1.5) * stroke.width / 2;
    const double scale = std::max(std::hypot(transform.sx, transform.ky), std::hypot(transform.kx, transform.sy));
    touched = touched_pixels(path, transform, reach * scale + 1, target_);
  }
  draw(target_, transform, clip, paint.blend, touched, [&](cairo_t* cr) {
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // A zero width is a hairline: one device pixel whatever the transform.
    double width = stroke.width;
    if (width == 0) {
      double dx = 1, dy = 0;
      cairo_device_to_user_distance(cr, &dx, &dy);
      width = std::hypot(dx, dy);
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, stroke.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : stroke.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, stroke.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : stroke.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, stroke.miter_limit);
    if (stroke.dash) {
      std::vector<double> d(stroke.dash->intervals.begin(), stroke.dash->intervals.end());
      cairo_set_dash(cr, d.data(), int(d.size()), stroke.dash->offset);
    }
    add_path(cr, path);
    set_source(cr, paint.shader);
    cairo_stroke(cr);
  });
}

void PixmapCanvas::draw_pixmap(float x, float y, const Pixmap& source, const PixmapPaint& paint,
                               const Transform& transform, const Mask* clip) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(paint.opacity)) return;
  const double opacity = std::clamp(paint.opacity, 0.0f, 1.0f);
  if (opacity == 0) return;
  Surface src = wrap(source);
  if (cairo_surface_status(src.get()) != CAIRO_STATUS_SUCCESS) return;
  PixelBox touched;
  if (clip) {
    Path area;
    area.add_rect({x, y, float(source.width()), float(source.height())});
    touched = touched_pixels(area, transform, 0, target_);
  }
  draw(target_, transform, clip, paint.blend, touched, [&](cairo_t* cr) {
    cairo_set_source_surface(cr, src.get(), x, y);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, paint.quality == FilterQuality::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, x, y, source.width(), source.height());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, opacity);
  });
}

void fill_mask_path(Mask& mask, const Path& path, FillRule rule, bool anti_alias, const Transform& transform) {
  if (path.empty() || !path.is_finite() || !usable(transform)) return;
  Surface s = a8_from(mask);
  if (!s) return;
  {
    Context cr(cairo_create(s.get()));
    cairo_matrix_t m = matrix(transform);
    cairo_set_matrix(cr.get(), &m);
    cairo_set_antialias(cr.get(), anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr.get(), rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    add_path(cr.get(), path);
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    cairo_fill(cr.get());
  }
  cairo_surface_flush(s.get());
  const unsigned char* src = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (std::uint32_t y = 0; y < mask.height(); ++y) {
    std::memcpy(mask.data().data() + std::size_t(y) * mask.width(), src + std::size_t(y) * stride, mask.width());
  }
}

}  // namespace pptd::render
