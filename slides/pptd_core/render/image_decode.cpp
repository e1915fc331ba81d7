// decode_image: SVG through librsvg, everything else through the raster decoders.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/fontdb/font_database.hpp"
#include "pptd_core/render/image_codec.hpp"

namespace pptd::render {
namespace {

bool looks_like_svg(std::span<const std::uint8_t> b) {
  return (b.size() >= 4 && std::memcmp(b.data(), "<svg", 4) == 0) ||
         (b.size() >= 5 && std::memcmp(b.data(), "<?xml", 5) == 0);
}

double round_size(double v) {
  if (!std::isfinite(v) || v <= 0) return 0;
  return std::round(v);
}

// SVG text is set by the SVG renderer's own text stack, which finds fonts through
// fontconfig: the run's font files are handed to it as application fonts, once each.
void share_run_fonts(const platform::fontdb::Database* fonts) {
  if (!fonts) return;
  static std::mutex lock;
  static std::set<std::string> added;
  std::lock_guard guard(lock);
  FcConfig* config = FcConfigGetCurrent();
  for (const auto& face : fonts->faces()) {
    if (face.path.empty() || !added.insert(face.path.string()).second) continue;
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(face.path.c_str()));
  }
}

// Text without a family of its own is set in MiSans; the document's own styles win.
constexpr char kDefaultFontCss[] = "svg { font-family: MiSans; }";

std::optional<Pixmap> decode_svg(std::span<const std::uint8_t> bytes, const platform::fontdb::Database* fonts) {
  if (bytes.size() > kMaxImageBytes) return std::nullopt;
  share_run_fonts(fonts);
  GError* error = nullptr;
  // No base file: relative and file references inside the document resolve nowhere.
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  if (!rsvg_handle_set_stylesheet(handle, reinterpret_cast<const guint8*>(kDefaultFontCss), sizeof kDefaultFontCss - 1,
                                  &error)) {
    if (error) g_error_free(error);
    error = nullptr;
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    RsvgRectangle viewbox;
    gboolean has_viewbox = FALSE;
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
    if (has_viewbox) {
      w = viewbox.width;
      h = viewbox.height;
    } else {
      w = h = 100;  // no size and no view box: the SVG default viewport is unknown
    }
  }
  const double width = round_size(w), height = round_size(h);
  std::optional<Pixmap> out;
  if (width < double(kMaxPixmapWidth) && height < double(kMaxPixmapWidth)) {
    const auto pw = static_cast<std::uint32_t>(std::max(width, 1.0));
    const auto ph = static_cast<std::uint32_t>(std::max(height, 1.0));
    if (std::uint64_t(pw) * ph <= kMaxImagePixels) out = Pixmap::create(pw, ph);
  }
  if (out) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(out->words()), CAIRO_FORMAT_ARGB32, int(out->width()), int(out->height()),
        int(out->width()) * 4);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
      if (error) g_error_free(error);
      error = nullptr;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  g_object_unref(handle);
  return out;
}

}  // namespace

std::optional<Pixmap> decode_image(std::span<const std::uint8_t> bytes, const platform::fontdb::Database* fonts) {
  if (looks_like_svg(bytes)) return decode_svg(bytes, fonts);
  if (auto jpeg = decode_jpeg_pixmap(bytes)) return jpeg;
  auto raster = decode_raster(bytes);
  if (!raster) return std::nullopt;
  return premultiplied(*raster);
}

}  // namespace pptd::render
