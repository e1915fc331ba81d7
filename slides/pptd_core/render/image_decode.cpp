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
#include "platform/on_demand_library.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

// librsvg and the libraries under it (a fifth of those the program maps) are opened on the
// first SVG picture: most runs draw none and start without mapping them.
platform::OnDemandLibrary& rsvg_library() {
  static platform::OnDemandLibrary library("librsvg-2.so.2");
  return library;
}
#define VEXA_RSVG(name) \
  static const platform::OnDemandFunction<decltype(::name)> name##_{rsvg_library(), #name};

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
// Files fontconfig has among its system fonts already are not handed again: it would read
// each of them anew (hundreds of files, most of a second) to find what it holds.
void share_run_fonts(const platform::fontdb::Database* fonts) {
  if (!fonts) return;
  static std::mutex lock;
  static std::set<std::string> added;
  static bool system_known = false;
  std::lock_guard guard(lock);
  FcConfig* config = FcConfigGetCurrent();
  if (!system_known) {
    system_known = true;
    if (FcFontSet* system = FcConfigGetFonts(config, FcSetSystem)) {
      for (int i = 0; i < system->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(system->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
          added.insert(reinterpret_cast<const char*>(file));
      }
    }
  }
  for (const auto& face : fonts->faces()) {
    if (face.path.empty() || !added.insert(face.path.string()).second) continue;
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(face.path.c_str()));
  }
}

// Text without a family of its own is set in MiSans; the document's own styles win.
constexpr char kDefaultFontCss[] = "svg { font-family: MiSans; }";

std::optional<Pixmap> decode_svg(std::span<const std::uint8_t> bytes, const platform::fontdb::Database* fonts) {
  if (bytes.size() > kMaxImageBytes) return std::nullopt;
  if (!rsvg_library().load()) {
    warn_once("svg-library", "SVG 图片无法绘制：" + rsvg_library().error());
    return std::nullopt;
  }
  VEXA_RSVG(rsvg_handle_new_from_data)
  VEXA_RSVG(rsvg_handle_set_stylesheet)
  VEXA_RSVG(rsvg_handle_get_intrinsic_size_in_pixels)
  VEXA_RSVG(rsvg_handle_get_intrinsic_dimensions)
  VEXA_RSVG(rsvg_handle_render_document)
  VEXA_RSVG(g_error_free)
  VEXA_RSVG(g_object_unref)
  share_run_fonts(fonts);
  GError* error = nullptr;
  // No base file: relative and file references inside the document resolve nowhere.
  RsvgHandle* handle = rsvg_handle_new_from_data_(bytes.data(), bytes.size(), &error);
  if (!handle) {
    if (error) g_error_free_(error);
    return std::nullopt;
  }
  if (!rsvg_handle_set_stylesheet_(handle, reinterpret_cast<const guint8*>(kDefaultFontCss), sizeof kDefaultFontCss - 1,
                                   &error)) {
    if (error) g_error_free_(error);
    error = nullptr;
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels_(handle, &w, &h)) {
    RsvgRectangle viewbox;
    gboolean has_viewbox = FALSE;
    rsvg_handle_get_intrinsic_dimensions_(handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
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
    if (!rsvg_handle_render_document_(handle, cr, &viewport, &error)) {
      if (error) g_error_free_(error);
      error = nullptr;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  g_object_unref_(handle);
  return out;
}

}  // namespace

std::optional<Pixmap> decode_image(std::span<const std::uint8_t> bytes, const platform::fontdb::Database* fonts) {
  if (looks_like_svg(bytes)) return decode_svg(bytes, fonts);
  if (auto jpeg = decode_jpeg_pixmap(bytes)) return jpeg;
  if (auto png = decode_png_pixmap(bytes)) return png;
  auto raster = decode_raster(bytes);
  if (!raster) return std::nullopt;
  return premultiplied(*raster);
}

}  // namespace pptd::render
