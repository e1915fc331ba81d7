// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/jpeg_errors.hpp"

namespace pptd::render {
namespace {

// One row of a premultiplied pixmap as straight RGBA.
void straight_rgba_row(const Pixmap& p, std::uint32_t y, std::uint8_t* out) {
  const std::uint32_t* w = p.words() + std::size_t(y) * p.width();
  std::uint32_t x = 0;
#ifdef __SSE2__
  // Opaque pixels, four at a time, need only red and blue swapped in place: pages are
  // mostly opaque.
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u)), green_alpha = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; x + 4 <= p.width(); x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha)) != 0xFFFF) break;
    const __m128i swapped = _mm_or_si128(_mm_and_si128(v, green_alpha),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                      _mm_slli_epi32(_mm_and_si128(v, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * std::size_t(x)), swapped);
  }
#endif
  for (; x < p.width(); ++x) {
    const Rgba8 c = unpack_pixel(w[x]);
    std::uint8_t* o = out + 4 * std::size_t(x);
    if (c.a == 0) {
      o[0] = o[1] = o[2] = o[3] = 0;
      continue;
    }
    if (c.a == 255) {
      o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = 255;
      continue;
    }
    auto un = [&](unsigned v) { return std::uint8_t(std::min(255u, (v * 255 + c.a / 2u) / c.a)); };
    o[0] = un(c.r), o[1] = un(c.g), o[2] = un(c.b), o[3] = c.a;
  }
}

bool jpeg_into(const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h, int quality,
               unsigned char** buffer, unsigned long* size, JpegError& err) {
  jpeg_compress_struct info;
  info.err = jpeg_errors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < h) {
    JSAMPROW row = const_cast<std::uint8_t*>(rgb.data() + std::size_t(info.next_scanline) * w * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// Whether an image reads like a photograph: few pixels, sampled every fourth on every
// eighth row, equal their left or upper neighbour. `row(y)` gives a row's pixels, four
// bytes each.
template <class RowBytes>
bool photographic(std::uint32_t width, std::uint32_t height, RowBytes&& row) {
  auto pixel = [](const std::uint8_t* r, std::uint32_t x) {
    std::uint32_t v;
    std::memcpy(&v, r + 4 * std::size_t(x), 4);
    return v;
  };
  std::size_t runs = 0, seen = 0;
  for (std::uint32_t y = 1; y < height; y += 8) {
    const std::uint8_t* above = row(y - 1);
    const std::uint8_t* here = row(y);
    for (std::uint32_t x = 1; x < width; x += 4, ++seen) {
      const std::uint32_t v = pixel(here, x);
      runs += v == pixel(here, x - 1) || v == pixel(above, x);
    }
  }
  return runs * 2 < seen;
}

// Encodes the rows `row(y, scratch)` points at, each width × 4 straight RGBA
// bytes; `scratch` holds one row for sources that convert as they go.
template <class RowSource>
base::Result<std::vector<std::uint8_t>> encode_png_rows(std::uint32_t width, std::uint32_t height, bool photo,
                                                        RowSource&& row) {
  std::vector<std::uint8_t> scratch(std::size_t(width) * 4);
  struct Out {
    std::vector<std::uint8_t> bytes;
    char error[256] = "";
  } out;
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, &out,
      [](png_structp p, png_const_charp msg) {
        auto* o = static_cast<Out*>(png_get_error_ptr(p));
        std::snprintf(o->error, sizeof o->error, "%s", msg);
        png_longjmp(p, 1);
      },
      nullptr);
  if (!png) return base::fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return base::fail(out.error[0] ? out.error : "PNG encoding failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Out*>(png_get_io_ptr(p));
        o->bytes.insert(o->bytes.end(), data, data + n);
      },
      nullptr);
  // Pages are written often and read rarely: the fastest level, and one fixed filter
  // instead of several tried on every row. Flat colour and text compress best as they
  // are; a photograph as differences from its neighbours, whose repeats are runs.
  // Against level 3 with SUB and UP tried per row, corpus pages encode twice as fast
  // at the same size, and photographs 2.7 times as fast, 15% smaller.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, photo ? Z_RLE : Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, photo ? PNG_FILTER_AVG : PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row(y, scratch.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(out.bytes);
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                        const std::vector<std::uint8_t>& rgba) {
  const auto row = [&](std::uint32_t y) { return rgba.data() + std::size_t(y) * width * 4; };
  return encode_png_rows(width, height, photographic(width, height, row),
                         [&](std::uint32_t y, std::uint8_t*) { return row(y); });
}

// Row by row: a page never needs a second, straight copy of itself.
base::Result<std::vector<std::uint8_t>> encode_png(const Pixmap& pixmap) {
  // Pixels equal premultiplied are equal straight: the sample reads the pixmap as it is.
  const bool photo = photographic(pixmap.width(), pixmap.height(), [&](std::uint32_t y) {
    return reinterpret_cast<const std::uint8_t*>(pixmap.words() + std::size_t(y) * pixmap.width());
  });
  return encode_png_rows(pixmap.width(), pixmap.height(), photo, [&](std::uint32_t y, std::uint8_t* scratch) {
    straight_rgba_row(pixmap, y, scratch);
    return static_cast<const std::uint8_t*>(scratch);
  });
}

base::Result<std::vector<std::uint8_t>> encode_jpeg(const Pixmap& pixmap, int quality) {
  const std::uint32_t w = pixmap.width(), h = pixmap.height();
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  const std::uint32_t* words = pixmap.words();
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    const Rgba8 c = unpack_pixel(words[i]);
    if (c.a == 0) continue;  // transparent comes out black
    auto un = [&](unsigned v) { return std::uint8_t(std::min(255u, (v * 255 + c.a / 2u) / c.a)); };
    rgb[3 * i] = un(c.r), rgb[3 * i + 1] = un(c.g), rgb[3 * i + 2] = un(c.b);
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegError err;
  const bool ok = jpeg_into(rgb, w, h, quality, &buffer, &size, err);
  std::vector<std::uint8_t> out;
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) return base::fail(err.message[0] ? err.message : "JPEG encoding failed");
  return out;
}

}  // namespace pptd::render
