#pragma once
// Display lists drawn with cairo for the sheets the tests write to be looked at
// (a small rasteriser standing in for the slide renderer): glyph outlines, paths,
// lines and rectangles, and the pages of rows they go on.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "morvel-font-loader/math_fonts.hpp"
#include "morvel-layout/layout_box.hpp"

namespace morvel::sheet {

inline void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// The outline as a new closed cairo path: its origin at (x, y) px, kx and ky px per
// font unit across and up.
inline void trace_outline(cairo_t* cr, const GlyphOutline& outline, double x, double y, double kx, double ky) {
  cairo_new_path(cr);
  OutlinePoint last{1e30f, 1e30f};
  for (const auto& c : outline) {
    if (c.start.x != last.x || c.start.y != last.y) {
      cairo_close_path(cr);
      cairo_move_to(cr, x + kx * c.start.x, y - ky * c.start.y);
    }
    switch (c.kind) {
      case OutlineCurve::line: cairo_line_to(cr, x + kx * c.end.x, y - ky * c.end.y); break;
      case OutlineCurve::quad: {
        double x0, y0;
        cairo_get_current_point(cr, &x0, &y0);
        const double cx = x + kx * c.c1.x, cy = y - ky * c.c1.y, ex = x + kx * c.end.x, ey = y - ky * c.end.y;
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), ex + 2.0 / 3 * (cx - ex),
                       ey + 2.0 / 3 * (cy - ey), ex, ey);
        break;
      }
      case OutlineCurve::cubic:
        cairo_curve_to(cr, x + kx * c.c1.x, y - ky * c.c1.y, x + kx * c.c2.x, y - ky * c.c2.y, x + kx * c.end.x,
                       y - ky * c.end.y);
        break;
    }
    last = c.end;
  }
  cairo_close_path(cr);
}

// The path item's commands as a new cairo path, em px per em from the origin (ox, oy).
inline void trace_path(cairo_t* cr, const PathItem& p, double ox, double oy, double em) {
  cairo_new_path(cr);
  const double x = ox + em * p.x, y = oy + em * p.y;
  for (const auto& c : p.commands) {
    switch (c.tag) {
      case PathCommand::move_to: cairo_move_to(cr, x + em * c.v[0], y + em * c.v[1]); break;
      case PathCommand::line_to: cairo_line_to(cr, x + em * c.v[0], y + em * c.v[1]); break;
      case PathCommand::cubic_to:
        cairo_curve_to(cr, x + em * c.v[0], y + em * c.v[1], x + em * c.v[2], y + em * c.v[3], x + em * c.v[4],
                       y + em * c.v[5]);
        break;
      case PathCommand::quad_to: {
        double x0, y0;
        cairo_get_current_point(cr, &x0, &y0);
        const double cx = x + em * c.v[0], cy = y + em * c.v[1], ex = x + em * c.v[2], ey = y + em * c.v[3];
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), ex + 2.0 / 3 * (cx - ex),
                       ey + 2.0 / 3 * (cy - ey), ex, ey);
        break;
      }
      case PathCommand::close: cairo_close_path(cr); break;
    }
  }
}

// Rules at least a pixel thick and rectangles at least a pixel wide and high.
inline void draw_line_item(cairo_t* cr, const LineItem& l, double ox, double oy, double em) {
  set_color(cr, l.color);
  const double t = std::max(em * l.thickness, 1.0);
  cairo_rectangle(cr, ox + em * l.x, oy + em * l.y - t / 2, em * l.width, t);
  cairo_fill(cr);
}

inline void draw_rect_item(cairo_t* cr, const RectItem& r, double ox, double oy, double em) {
  set_color(cr, r.color);
  cairo_rectangle(cr, ox + em * r.x, oy + em * r.y, std::max(em * r.width, 1.0), std::max(em * r.height, 1.0));
  cairo_fill(cr);
}

// Under a formula: the box its layout reports in light blue, its baseline in pink.
inline void draw_box_and_baseline(cairo_t* cr, const LayoutBox& box, double ox, double oy, double em) {
  cairo_set_source_rgb(cr, 0.85, 0.92, 1.0);
  cairo_rectangle(cr, ox, oy, em * box.width, em * (box.height + box.depth));
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1.0, 0.7, 0.7);
  cairo_rectangle(cr, ox, oy + em * box.height, em * box.width, 0.5);
  cairo_fill(cr);
}

// White pages of `per_page` rows, each written to VEXA_BINARY_DIR (else the working
// folder) as "<prefix><page>.png" when the next page starts or on `finish`.
class SheetPages {
 public:
  SheetPages(std::string prefix, double width, double row, std::size_t per_page)
      : prefix_(std::move(prefix)), width_(width), row_(row), per_page_(per_page) {}
  SheetPages(const SheetPages&) = delete;
  SheetPages& operator=(const SheetPages&) = delete;
  ~SheetPages() { close(); }

  // The context to draw row n in, on a new page when n starts one.
  cairo_t* row(std::size_t n) {
    if (n % per_page_ == 0) {
      finish();
      page_ = n / per_page_;
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width_),
                                            static_cast<int>(row_ * static_cast<double>(per_page_)));
      cr_ = cairo_create(surface_);
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_paint(cr_);
    }
    return cr_;
  }

  void finish() {
    if (!surface_) return;
    const char* dir = std::getenv("VEXA_BINARY_DIR");
    const std::string out = std::string(dir ? dir : ".") + "/" + prefix_ + std::to_string(page_) + ".png";
    EXPECT_EQ(cairo_surface_write_to_png(surface_, out.c_str()), CAIRO_STATUS_SUCCESS);
    close();
  }

 private:
  void close() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
  }

  std::string prefix_;
  double width_, row_;
  std::size_t per_page_;
  std::size_t page_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace morvel::sheet
