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
#include <mutex>
#include <new>

#include <sys/mman.h>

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

// A row as the PAETH filter gives it, filter byte first: each byte less whichever of
// its left, upper and upper-left neighbours is nearest to left + upper - upper-left.
// Flat colour, text and photographs all come out smaller than with one of the other
// filters alone, and close to trying all five on every row.
void paeth_filtered(const std::uint8_t* here, const std::uint8_t* above, std::size_t n, std::uint8_t* line) {
  line[0] = 4;
  std::uint8_t* o = line + 1;
  std::size_t i = 0;
  for (; i < 4 && i < n; ++i) o[i] = std::uint8_t(here[i] - above[i]);  // left and upper-left are 0
  auto scalar = [&](std::size_t k) {
    const int a = here[k - 4], b = above[k], c = above[k - 4];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    o[k] = std::uint8_t(here[k] - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
  };
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  // Eight bytes widened to 16 bits: the predictor of each, chosen as `scalar` does.
  auto predict = [&](__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c), abc = _mm_add_epi16(bc, ac);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc)), pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac)),
                  pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
    // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
    const __m128i take_a = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                            _mm_set1_epi16(-1));
    const __m128i take_b = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i b_or_c = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, c));
    return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b_or_c));
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i - 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - 4));
    // Where left equals upper-left the predictor is the upper byte, where upper equals
    // upper-left the left one: most of a page (flat colour, runs down or across) is
    // one or the other.
    const __m128i left_is_corner = _mm_cmpeq_epi8(a, c), up_is_corner = _mm_cmpeq_epi8(b, c);
    if (_mm_movemask_epi8(_mm_or_si128(left_is_corner, up_is_corner)) == 0xFFFF) {
      const __m128i p = _mm_or_si128(_mm_and_si128(left_is_corner, b), _mm_andnot_si128(left_is_corner, a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_sub_epi8(x, p));
      continue;
    }
    const __m128i lo = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_sub_epi8(x, _mm_packus_epi16(lo, hi)));
  }
#endif
  for (; i < n; ++i) scalar(i);
}

// The compressor seeds one match table entry, on its first pass over a stream, from
// where its state lies in memory (above the low 16 address bits): the same page came out
// in other, equally valid bytes now and then, as malloc placed the state. So the first
// strip of every stream is deflated with the state at one fixed address, the same in
// every process, and the state then moves back to its own place (it holds no pointer
// to itself). Should that address be taken, the state stays where it is.
class FirstPassState {
 public:
  static FirstPassState& get() {
    static FirstPassState pad;
    return pad;
  }
  // Runs `pass(state)` on a copy of `*z` at the fixed address, then copies it back.
  template <class Pass>
  bool run(isal_zstream* z, Pass&& pass) {
    if (!at_) return pass(z);
    std::lock_guard<std::mutex> hold(lock_);
    std::memcpy(at_, z, sizeof *z);
    const bool ok = pass(at_);
    std::memcpy(z, at_, sizeof *z);
    return ok;
  }

 private:
  static constexpr std::uintptr_t kAddress = std::uintptr_t(0x3C) << 40;
  static constexpr std::size_t kBytes = (sizeof(isal_zstream) + 4095) & ~std::size_t(4095);
  FirstPassState() {
#ifdef MAP_FIXED_NOREPLACE
    void* p = mmap(reinterpret_cast<void*>(kAddress), kBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == reinterpret_cast<void*>(kAddress)) at_ = static_cast<isal_zstream*>(p);
    else if (p != MAP_FAILED) munmap(p, kBytes);  // a kernel that took the address as a hint
#endif
  }
  isal_zstream* at_ = nullptr;
  std::mutex lock_;
};

// Encodes the rows `write_row(y, out)` puts down, each width × 4 straight RGBA bytes.
// Rows are gathered a strip at a time and deflated straight into the image data
// chunks: no copy of every row and no call into the compressor per row.
//
// Pages are written often and read rarely: the fastest level of a vectorised
// compressor (several times as fast as zlib's fastest), and one fixed filter instead
// of several tried on every row.
template <class RowWriter>
base::Result<std::vector<std::uint8_t>> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                                        RowWriter&& write_row) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu)
    return base::fail("PNG encoding failed: image too large");
  const std::size_t row_bytes = std::size_t(width) * 4;
  const std::size_t stride = row_bytes + 1;  // a filter byte before every row
  const std::size_t strip_rows = std::max<std::size_t>(1, kStripBytes / stride);
  // The compressor's state (80 KiB) and its match tables (280 KiB) stay off the
  // stack of a drawing thread.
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
  // The unfiltered row above and the one being filtered.
  std::vector<std::uint8_t> above(row_bytes, 0), here(row_bytes);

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
  auto deflate_strip = [&](isal_zstream* s, std::size_t bytes, bool last) {
    s->next_in = strip.data();
    s->avail_in = std::uint32_t(bytes);
    s->end_of_stream = last;
    for (;;) {
      if (isal_deflate(s) != COMP_OK) return false;
      const bool done = s->avail_in == 0 && (!last || s->internal_state.state == ZSTATE_END);
      if (s->avail_out == 0) {
        put_chunk(out, "IDAT", chunk.data(), chunk.size());
        s->next_out = chunk.data();
        s->avail_out = std::uint32_t(chunk.size());
      }
      if (done) return true;
    }
  };
  bool ok = true;
  for (std::uint32_t y = 0; y < height && ok;) {
    const std::size_t rows = std::min<std::size_t>(strip_rows, height - y);
    for (std::size_t k = 0; k < rows; ++k, ++y) {
      write_row(y, here.data());
      paeth_filtered(here.data(), above.data(), row_bytes, strip.data() + k * stride);
      above.swap(here);
    }
    const bool first = y == rows, last = y == height;
    ok = first ? FirstPassState::get().run(z.get(), [&](isal_zstream* s) { return deflate_strip(s, rows * stride, last); })
               : deflate_strip(z.get(), rows * stride, last);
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
  return encode_png_rows(width, height, [&](std::uint32_t y, std::uint8_t* out) { std::memcpy(out, row(y), std::size_t(width) * 4); });
}

// Row by row: a page never needs a second, straight copy of itself.
base::Result<std::vector<std::uint8_t>> encode_png(const Pixmap& pixmap) {
  return encode_png_rows(pixmap.width(), pixmap.height(), [&](std::uint32_t y, std::uint8_t* out) { straight_rgba_row(pixmap, y, out); });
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
