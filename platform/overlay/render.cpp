// Draws windows: layers, view content and subviews, with cairo, in points with y up.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/overlay/canvas.hpp"
#include "platform/overlay/ui.hpp"
#include "platform/overlay/window.hpp"

namespace platform::overlay {

namespace {

// Non-finite geometry would put cairo into an error state and end all drawing of the
// window; such a layer or shape is skipped instead.
bool finite(Rect r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

void roundedRectPath(cairo_t* cr, Rect r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
  cairo_new_sub_path(cr);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    return;
  }
  cairo_arc(cr, r.maxX() - radius, r.y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.x + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setSource(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void drawLayer(Canvas& canvas, const Layer& layer, const View* view, std::optional<double> opacityOverride = {});

void drawBody(Canvas& canvas, const Layer& layer, const View* view) {
  cairo_t* cr = canvas.cairo();
  Rect b = layer.bounds();
  if (layer.masksToBounds()) {
    roundedRectPath(cr, b, layer.cornerRadius());
    cairo_clip(cr);
  }
  if (layer.backgroundColor() && layer.backgroundColor()->a > 0) {
    roundedRectPath(cr, b, layer.cornerRadius());
    setSource(cr, *layer.backgroundColor());
    cairo_fill(cr);
  }
  if (const auto& g = layer.gradient(); g && !g->colors.empty() && b.width > 0 && b.height > 0 &&
                                        std::isfinite(g->start.x) && std::isfinite(g->start.y) &&
                                        std::isfinite(g->end.x) && std::isfinite(g->end.y) && !(g->start == g->end)) {
    cairo_pattern_t* p = cairo_pattern_create_linear(g->start.x * b.width, g->start.y * b.height,
                                                     g->end.x * b.width, g->end.y * b.height);
    for (std::size_t i = 0; i < g->colors.size(); ++i) {
      double at = i < g->locations.size() ? g->locations[i]
                  : g->colors.size() > 1 ? double(i) / double(g->colors.size() - 1) : 0;
      const Rgba& c = g->colors[i];
      cairo_pattern_add_color_stop_rgba(p, std::clamp(at, 0.0, 1.0), c.r, c.g, c.b, c.a);
    }
    roundedRectPath(cr, b, layer.cornerRadius());
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  if (const auto& image = layer.contents()) {
    std::optional<Rgba> tint;
    if (image->isTemplate()) tint = layer.contentsTint().value_or(Rgba{0, 0, 0, 1});
    canvas.drawImage(*image, b, tint);
  }
  if (view) {
    view->effectiveAppearance().performAsCurrent([&] { view->drawContent(canvas); });
  }
  for (const auto& sub : layer.sublayers()) drawLayer(canvas, *sub, nullptr);
  if (view) {
    for (const auto& sub : view->subviews()) drawLayer(canvas, *sub->layer(), sub.get());
  }
  if (layer.borderWidth() > 0 && layer.borderColor().a > 0) {
    double w = layer.borderWidth();
    roundedRectPath(cr, {w / 2, w / 2, b.width - w, b.height - w}, std::max(0.0, layer.cornerRadius() - w / 2));
    setSource(cr, layer.borderColor());
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }
}

void drawLayer(Canvas& canvas, const Layer& layer, const View* view, std::optional<double> opacityOverride) {
  if (layer.isHidden() || !finite(layer.frame())) return;
  double opacity = opacityOverride ? *opacityOverride : layer.presentationOpacity(canvas.now());
  if (opacity <= 0) return;
  cairo_t* cr = canvas.cairo();
  cairo_save(cr);
  Rect f = layer.frame();
  Point t = layer.presentationTranslation(canvas.now());
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) t = {};
  cairo_translate(cr, f.x + t.x, f.y + t.y);
  if (double rot = layer.presentationRotation(canvas.now()); rot != 0 && std::isfinite(rot)) {
    cairo_translate(cr, f.width / 2, f.height / 2);
    cairo_rotate(cr, rot);
    cairo_translate(cr, -f.width / 2, -f.height / 2);
  }
  bool group = opacity < 1 || layer.mask();
  if (!group) {
    drawBody(canvas, layer, view);
    cairo_restore(cr);
    return;
  }
  cairo_push_group(cr);
  drawBody(canvas, layer, view);
  cairo_pattern_t* content = cairo_pop_group(cr);
  if (layer.mask()) {
    cairo_push_group(cr);
    drawLayer(canvas, *layer.mask(), nullptr);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    cairo_push_group(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(content);
    content = cairo_pop_group(cr);
  }
  cairo_set_source(cr, content);
  cairo_paint_with_alpha(cr, opacity);
  cairo_pattern_destroy(content);
  cairo_restore(cr);
}

}  // namespace

void Canvas::fillRect(Rect r, Rgba colour) { fillRoundedRect(r, 0, colour); }

void Canvas::fillRoundedRect(Rect r, double radius, Rgba colour) {
  if (!finite(r) || !std::isfinite(radius)) return;
  roundedRectPath(cr_, r, radius);
  setSource(cr_, colour);
  cairo_fill(cr_);
}

void Canvas::drawText(const TextLine& line, Point origin, Rgba colour) {
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
  detail::drawLine(cr_, line, origin, colour);
}

void Canvas::drawImage(const Image& image, Rect r, std::optional<Rgba> tint) {
  if (!finite(r) || !(r.width > 0) || !(r.height > 0)) return;
  // Pixels at the target's scale, including any scaling already applied.
  double sx = 1, sy = 1;
  cairo_user_to_device_distance(cr_, &sx, &sy);
  auto pw = std::uint32_t(std::clamp(std::ceil(r.width * std::abs(sx)), 1.0, 8192.0));
  auto ph = std::uint32_t(std::clamp(std::ceil(r.height * std::abs(sy)), 1.0, 8192.0));
  Bitmap pixels = image.rasterize(pw, ph);
  if (pixels.empty()) return;
  cairo_surface_t* s = detail::surfaceFromBitmap(pixels);
  cairo_save(cr_);
  cairo_translate(cr_, r.x, r.y + r.height);
  cairo_scale(cr_, r.width / pw, -r.height / ph);
  if (tint && image.isTemplate()) {
    setSource(cr_, *tint);
    cairo_mask_surface(cr_, s, 0, 0);
  } else {
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_paint(cr_);
  }
  cairo_restore(cr_);
  cairo_surface_destroy(s);
}

void renderWindow(cairo_t* cr, const Window& window, double scale, UptimeClock::time_point now,
                  std::optional<double> contentOpacity) {
  Rect f = window.frame();
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, 0, f.height);
  cairo_scale(cr, 1, -1);
  Rgba bg = window.backgroundColor().resolve(window.effectiveAppearance());
  if (bg.a > 0) {
    setSource(cr, bg);
    cairo_paint(cr);
  }
  if (const auto& content = window.contentView()) {
    Canvas canvas(cr, scale, now);
    drawLayer(canvas, *content->layer(), content.get(), contentOpacity);
  }
  cairo_restore(cr);
}

Bitmap Ui::render(const Window& window, double scale) const {
  Rect f = window.frame();
  int w = int(std::ceil(std::max(0.0, f.width) * scale)), h = int(std::ceil(std::max(0.0, f.height) * scale));
  if (w <= 0 || h <= 0) return {};
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  renderWindow(cr, window, scale, UptimeClock::now());
  cairo_destroy(cr);
  Bitmap out = detail::bitmapFromSurface(s);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace platform::overlay
