#pragma once
// Internal: what a view draws with. Coordinates are the view's own (origin at the bottom
// left, y up, in points); the canvas maps them to the pixels of the target.

#include <optional>

#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/image.hpp"
#include "platform/overlay/layer.hpp"
#include "platform/overlay/text.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::overlay {

class Canvas {
 public:
  Canvas(cairo_t* cr, double scale, UptimeClock::time_point now) : cr_(cr), scale_(scale), now_(now) {}

  cairo_t* cairo() const { return cr_; }
  double scale() const { return scale_; }
  UptimeClock::time_point now() const { return now_; }

  void fillRect(Rect r, Rgba colour);
  void fillRoundedRect(Rect r, double radius, Rgba colour);
  // Text with its baseline origin at `origin`.
  void drawText(const TextLine& line, Point origin, Rgba colour);
  // The image fitted into `r`; a template image (or any image when `tint` is given for a
  // template) is drawn as a mask in `tint`.
  void drawImage(const Image& image, Rect r, std::optional<Rgba> tint);

 private:
  cairo_t* cr_;
  double scale_;
  UptimeClock::time_point now_;
};

// Draws a layer tree (and for views, their content and subviews) into cairo: used by the
// renderer.
class View;
class Window;
// `contentOpacity`, when given, replaces the content view's own opacity (a backend that
// applies that opacity itself renders the content once).
void renderWindow(cairo_t* cr, const Window& window, double scale, UptimeClock::time_point now,
                  std::optional<double> contentOpacity = std::nullopt);

namespace detail {
// An image surface holding a copy of the bitmap (the caller destroys it), and back.
cairo_surface_t* surfaceFromBitmap(const Bitmap& bitmap);
Bitmap bitmapFromSurface(cairo_surface_t* surface);
// Text drawing with cairo, provided by text.cpp.
void drawLine(cairo_t* cr, const TextLine& line, Point origin, Rgba colour);
}  // namespace detail

}  // namespace platform::overlay
