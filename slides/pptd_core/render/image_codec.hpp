#pragma once
// Image bytes in and out: raster decoding (PNG, JPEG, GIF first frame, WebP, found by
// content) with limits checked from the header before any pixel memory is taken,
// SVG rendering, and the PNG and JPEG encoders of the screenshot pipeline.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/render/pixmap.hpp"

namespace platform::fontdb {
class Database;
}

namespace pptd::render {

// Inputs larger than this are not decoded.
inline constexpr std::size_t kMaxImageBytes = 256u * 1024 * 1024;
// Nor images wider or taller than a pixmap can be, or holding more pixels than this.
inline constexpr std::uint64_t kMaxImagePixels = 1ull << 27;

// Straight (not premultiplied) RGBA, rows top to bottom.
struct RasterImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

enum class RasterFormat { Png, Jpeg, Gif, WebP };
std::optional<RasterFormat> sniff_raster_format(std::span<const std::uint8_t> bytes);

// Failures carry a short reason ("unsupported image format", "image too large", the
// decoder's words).
base::Result<RasterImage> decode_raster(std::span<const std::uint8_t> bytes);

// Bytes beginning with "<svg" or "<?xml" are rendered as SVG at their own size (no
// base file or URL: nothing outside the document is loaded), text in MiSans unless it
// names a family, with the fonts of `fonts`; other bytes are decoded as a raster
// image and premultiplied. Every failure is none.
std::optional<Pixmap> decode_image(std::span<const std::uint8_t> bytes, const platform::fontdb::Database* fonts);

Pixmap premultiplied(const RasterImage& image);  // the image must fit a pixmap
// A colour JPEG decoded straight into a pixmap (no intermediate copy); none for any
// other input or failure, which the general decoder then reports.
std::optional<Pixmap> decode_jpeg_pixmap(std::span<const std::uint8_t> bytes);
// Likewise a PNG, premultiplied: plain ones by our own reader, the rest by libpng.
std::optional<Pixmap> decode_png_pixmap(std::span<const std::uint8_t> bytes);
// The same through libpng alone, premultiplied in place.
std::optional<Pixmap> decode_png_pixmap_with_libpng(std::span<const std::uint8_t> bytes);

// Un-premultiplied 8-bit RGBA PNG.
base::Result<std::vector<std::uint8_t>> encode_png(const Pixmap& pixmap);
base::Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                        const std::vector<std::uint8_t>& rgba);
// Baseline JPEG of the given quality; fully transparent pixels come out black.
base::Result<std::vector<std::uint8_t>> encode_jpeg(const Pixmap& pixmap, int quality);

}  // namespace pptd::render
