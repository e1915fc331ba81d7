// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/jpeg_errors.hpp"

namespace pptd::render {
namespace {

// Compressed image data goes in chunks of this many bytes, the last one shorter.
constexpr std::size_t kIdatChunk = std::size_t(256) << 10;
// Rows are deflated in strips of about this many bytes, which stay in cache.
constexpr std::size_t kStripBytes = std::size_t(128) << 10;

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

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t n) {
  put_u32(out, std::uint32_t(n));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  put_u32(out, crc32_gzip_refl(0, out.data() + at, n + 4));
}

// A row as the AVERAGE filter gives it, filter byte first: each byte less the mean
// of the unfiltered bytes left of it and above it.
void average_filtered(const std::vector<std::uint8_t>& here, const std::vector<std::uint8_t>& above,
                      std::uint8_t* line) {
  const std::size_t n = here.size();
  line[0] = 3;
  for (std::size_t i = 0; i < 4 && i < n; ++i) line[1 + i] = std::uint8_t(here[i] - (above[i] >> 1));
  for (std::size_t i = 4; i < n; ++i) line[1 + i] = std::uint8_t(here[i] - ((unsigned(here[i - 4]) + above[i]) >> 1));
}

// Encodes the rows `write_row(y, out)` puts down, each width × 4 straight RGBA bytes.
// Rows are gathered a strip at a time and deflated straight into the image data
// chunks: no copy of every row and no call into the compressor per row.
//
// Pages are written often and read rarely: the fastest level of a vectorised
// compressor (several times as fast as zlib's fastest, at about zlib's size), and one
// fixed filter instead of several tried on every row. Flat colour and text compress
// best as they are; a photograph as differences from the average of its left and
// upper neighbours.
template <class RowWriter>
base::Result<std::vector<std::uint8_t>> encode_png_rows(std::uint32_t width, std::uint32_t height, bool photo,
                                                        RowWriter&& write_row) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu)
    return base::fail("PNG encoding failed: image too large");
  const std::size_t row_bytes = std::size_t(width) * 4;
  const std::size_t stride = row_bytes + 1;  // a filter byte before every row
  const std::size_t strip_rows = std::max<std::size_t>(1, kStripBytes / stride);
  // The compressor's state (80 KiB) and its match tables (280 KiB) stay off the
  // stack of a drawing thread.
  // Zeroed: the compressor may look up match table entries it has not written yet,
  // and garbage there gives other (valid) bytes for the same page from run to run.
  std::unique_ptr<isal_zstream> z(new (std::nothrow) isal_zstream());
  std::unique_ptr<std::uint8_t[]> tables(new (std::nothrow) std::uint8_t[ISAL_DEF_LVL1_DEFAULT]());
  if (!z || !tables) return base::fail("out of memory");
  isal_deflate_init(z.get());
  z->level = 1;
  z->level_buf = tables.get();
  z->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  z->gzip_flag = IGZIP_ZLIB;  // the zlib wrapping, with its Adler-32, as PNG wants
  z->flush = NO_FLUSH;

  std::vector<std::uint8_t> strip(std::min<std::size_t>(strip_rows, height) * stride);
  // The unfiltered row above and the one being filtered, for photographs.
  std::vector<std::uint8_t> above(photo ? row_bytes : 0, 0), here(photo ? row_bytes : 0);

  std::vector<std::uint8_t> out;
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), signature, signature + 8);
  std::uint8_t header[13];
  for (int k = 0; k < 4; ++k)
    header[k] = std::uint8_t(width >> (24 - 8 * k)), header[4 + k] = std::uint8_t(height >> (24 - 8 * k));
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // a filter type per row
  header[12] = 0;  // not interlaced
  put_chunk(out, "IHDR", header, sizeof header);

  std::vector<std::uint8_t> chunk(kIdatChunk);
  z->next_out = chunk.data();
  z->avail_out = std::uint32_t(chunk.size());
  // Deflates a strip; the compressor keeps what it still needs of it, so the strip
  // can be filled again.
  auto deflate_strip = [&](std::size_t bytes, bool last) {
    z->next_in = strip.data();
    z->avail_in = std::uint32_t(bytes);
    z->end_of_stream = last;
    for (;;) {
      if (isal_deflate(z.get()) != COMP_OK) return false;
      const bool done = z->avail_in == 0 && (!last || z->internal_state.state == ZSTATE_END);
      if (z->avail_out == 0) {
        put_chunk(out, "IDAT", chunk.data(), chunk.size());
        z->next_out = chunk.data();
        z->avail_out = std::uint32_t(chunk.size());
      }
      if (done) return true;
    }
  };
  bool ok = true;
  for (std::uint32_t y = 0; y < height && ok;) {
    const std::size_t rows = std::min<std::size_t>(strip_rows, height - y);
    for (std::size_t k = 0; k < rows; ++k, ++y) {
      std::uint8_t* line = strip.data() + k * stride;
      if (!photo) {
        line[0] = 0;
        write_row(y, line + 1);
        continue;
      }
      write_row(y, here.data());
      average_filtered(here, above, line);
      above.swap(here);
    }
    ok = deflate_strip(rows * stride, y == height);
  }
  if (!ok) return base::fail("PNG encoding failed");
  if (const std::size_t n = chunk.size() - z->avail_out) put_chunk(out, "IDAT", chunk.data(), n);
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                        const std::vector<std::uint8_t>& rgba) {
  const auto row = [&](std::uint32_t y) { return rgba.data() + std::size_t(y) * width * 4; };
  return encode_png_rows(width, height, photographic(width, height, row),
                         [&](std::uint32_t y, std::uint8_t* out) { std::memcpy(out, row(y), std::size_t(width) * 4); });
}

// Row by row: a page never needs a second, straight copy of itself.
base::Result<std::vector<std::uint8_t>> encode_png(const Pixmap& pixmap) {
  // Pixels equal premultiplied are equal straight: the sample reads the pixmap as it is.
  const bool photo = photographic(pixmap.width(), pixmap.height(), [&](std::uint32_t y) {
    return reinterpret_cast<const std::uint8_t*>(pixmap.words() + std::size_t(y) * pixmap.width());
  });
  return encode_png_rows(pixmap.width(), pixmap.height(), photo,
                         [&](std::uint32_t y, std::uint8_t* out) { straight_rgba_row(pixmap, y, out); });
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
