#include "platform/overlay/image.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/overlay/canvas.hpp"

namespace platform::overlay {

struct Image::Source {
  // Pictures already made, by pixel size: drawing asks for the same sizes again and again.
  mutable std::map<std::pair<std::uint32_t, std::uint32_t>, Bitmap> cache;
  std::string svg;
  Bitmap bitmap;
  bool isSvg = false;
};

namespace detail {

cairo_surface_t* surfaceFromBitmap(const Bitmap& b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(b.width), int(b.height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (std::uint32_t y = 0; y < b.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    const std::uint8_t* src = b.rgba.data() + std::size_t(y) * b.width * 4;
    for (std::uint32_t x = 0; x < b.width; ++x) {
      const std::uint8_t* p = src + x * 4;
      row[x] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

Bitmap bitmapFromSurface(cairo_surface_t* s) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (w <= 0 || h <= 0 || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return {};
  Bitmap b{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    std::uint8_t* dst = b.rgba.data() + std::size_t(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = row[x];
      dst[x * 4 + 0] = (v >> 16) & 0xff;
      dst[x * 4 + 1] = (v >> 8) & 0xff;
      dst[x * 4 + 2] = v & 0xff;
      dst[x * 4 + 3] = v >> 24;
    }
  }
  return b;
}

}  // namespace detail

Rgba Bitmap::pixel(std::uint32_t x, std::uint32_t y) const {
  if (x >= width || y >= height) return {};
  const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
  double a = p[3] / 255.0;
  if (a <= 0) return {0, 0, 0, 0};
  return {std::min(1.0, p[0] / 255.0 / a), std::min(1.0, p[1] / 255.0 / a), std::min(1.0, p[2] / 255.0 / a), a};
}

base::Result<void> Bitmap::writePng(const std::filesystem::path& path) const {
  if (empty()) return base::fail("empty bitmap");
  cairo_surface_t* s = detail::surfaceFromBitmap(*this);
  cairo_status_t st = cairo_surface_status(s);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) return base::fail(std::string("cannot write ") + path.string() + ": " + cairo_status_to_string(st));
  return {};
}

namespace {
RsvgHandle* parseSvg(std::string_view svg) {
  GError* error = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (error) g_error_free(error);
  return h;
}
}  // namespace

std::optional<Image> Image::fromSvg(std::string_view svg, Size size) {
  if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
  RsvgHandle* h = parseSvg(svg);
  if (!h) return std::nullopt;
  g_object_unref(h);
  auto src = std::make_shared<Source>();
  src->svg = std::string(svg);
  src->isSvg = true;
  return Image(std::move(src), size);
}

Image Image::fromBitmap(Bitmap bitmap, Size size) {
  auto src = std::make_shared<Source>();
  src->bitmap = std::move(bitmap);
  return Image(std::move(src), size);
}

Bitmap Image::rasterize(std::uint32_t width, std::uint32_t height) const {
  if (!source_ || width == 0 || height == 0) return {};
  auto key = std::make_pair(width, height);
  if (auto it = source_->cache.find(key); it != source_->cache.end()) return it->second;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  cairo_t* cr = cairo_create(s);
  if (source_->isSvg) {
    if (RsvgHandle* h = parseSvg(source_->svg)) {
      RsvgRectangle viewport{0, 0, double(width), double(height)};
      GError* error = nullptr;
      rsvg_handle_render_document(h, cr, &viewport, &error);
      if (error) g_error_free(error);
      g_object_unref(h);
    }
  } else if (!source_->bitmap.empty()) {
    cairo_surface_t* b = detail::surfaceFromBitmap(source_->bitmap);
    cairo_scale(cr, double(width) / source_->bitmap.width, double(height) / source_->bitmap.height);
    cairo_set_source_surface(cr, b, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_surface_destroy(b);
  }
  cairo_destroy(cr);
  Bitmap out = detail::bitmapFromSurface(s);
  cairo_surface_destroy(s);
  if (source_->cache.size() > 16) source_->cache.clear();
  source_->cache.emplace(key, out);
  return out;
}

}  // namespace platform::overlay
