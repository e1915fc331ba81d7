#include "platform/desktop/icons/icon_bitmap.hpp"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace platform::desktop::icons {

struct IconBitmap::Surface {
  cairo_surface_t* surface = nullptr;
  int n = 0;
  ~Surface() {
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

// Straight RGBA to cairo's premultiplied native-endian ARGB.
cairo_surface_t* surfaceFrom(const RgbaImage& image) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* base = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
    const uint8_t* src = image.rgba.data() + std::size_t{y} * image.width * 4;
    for (uint32_t x = 0; x < image.width; ++x) {
      uint32_t a = src[x * 4 + 3];
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pm(src[x * 4]) << 16) | (pm(src[x * 4 + 1]) << 8) | pm(src[x * 4 + 2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

IconBitmap::IconBitmap(std::unique_ptr<Surface> s) : s_(std::move(s)) {}
IconBitmap::IconBitmap(IconBitmap&&) noexcept = default;
IconBitmap& IconBitmap::operator=(IconBitmap&&) noexcept = default;
IconBitmap::~IconBitmap() = default;

std::optional<IconBitmap> IconBitmap::make(int n) {
  if (n < 1 || n > 4096) return std::nullopt;
  auto s = std::make_unique<Surface>();
  s->n = n;
  s->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  if (cairo_surface_status(s->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return IconBitmap(std::move(s));
}

int IconBitmap::size() const { return s_->n; }

void IconBitmap::draw(const RgbaImage& image, const Rect& rect, Interpolation interpolation) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) return;
  if (!(rect.width > 0) || !(rect.height > 0) || !std::isfinite(rect.x) || !std::isfinite(rect.y)) return;
  cairo_surface_t* src = surfaceFrom(image);
  if (cairo_surface_status(src) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(s_->surface);
    // The bitmap's rows run top to bottom; the rectangle's y grows upwards.
    const double top = s_->n - rect.y - rect.height;
    cairo_rectangle(cr, rect.x, top, rect.width, rect.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.x, top);
    cairo_scale(cr, rect.width / image.width, rect.height / image.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, interpolation == Interpolation::high ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(src);
}

RgbaImage IconBitmap::image() const {
  cairo_surface_flush(s_->surface);
  const int n = s_->n;
  RgbaImage out{static_cast<uint32_t>(n), static_cast<uint32_t>(n), std::vector<uint8_t>(std::size_t(n) * n * 4)};
  const unsigned char* base = cairo_image_surface_get_data(s_->surface);
  const int stride = cairo_image_surface_get_stride(s_->surface);
  for (int y = 0; y < n; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
    uint8_t* dst = out.rgba.data() + std::size_t(y) * n * 4;
    for (int x = 0; x < n; ++x) {
      uint32_t p = row[x], a = p >> 24;
      auto un = [a](uint32_t c) { return a ? static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0; };
      dst[x * 4] = un((p >> 16) & 0xff);
      dst[x * 4 + 1] = un((p >> 8) & 0xff);
      dst[x * 4 + 2] = un(p & 0xff);
      dst[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

}  // namespace platform::desktop::icons
