// Reads plain PNGs: chunks walked and checked first, the image data inflated by ISA-L
// in strips of rows, each row unfiltered in place and written straight into the
// pixmap's words, premultiplied. Whatever this reader is not sure libpng would read
// the same way makes it give up, so the caller's libpng path keeps the last word.
#include "pptd_core/render/png_reader.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pptd_core/render/deflate_rules.hpp"
#include "pptd_core/render/image_codec.hpp"

namespace pptd::render {
namespace {

constexpr std::uint32_t chunk_name(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

constexpr std::uint32_t kIHDR = chunk_name("IHDR"), kPLTE = chunk_name("PLTE"), kIDAT = chunk_name("IDAT"),
                        kIEND = chunk_name("IEND"), kTRNS = chunk_name("tRNS"), kGAMA = chunk_name("gAMA");

// libpng refuses any chunk but image data longer than this (its default chunk limit).
constexpr std::uint32_t kLongestChunk = 8'000'000;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool is_letter(std::uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The exact (c * a + 127) / 255 of the libpng path's premultiplying, without a division.
std::uint32_t mul_alpha(std::uint32_t c, std::uint32_t a) {
  const std::uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

std::uint32_t premultiplied_word(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return a << 24 | mul_alpha(r, a) << 16 | mul_alpha(g, a) << 8 | mul_alpha(b, a);
}

enum Colour : std::uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

struct Image {
  std::uint32_t width = 0, height = 0;
  std::uint8_t depth = 0, colour = 0;
  bool interlaced = false;
  std::array<std::uint32_t, 256> palette{};  // premultiplied words
  std::uint32_t palette_size = 0;
  std::vector<std::span<const std::uint8_t>> data;  // the image data chunks, in order

  std::uint32_t channels() const {
    switch (colour) {
      case kRgb: return 3;
      case kGrayAlpha: return 2;
      case kRgba: return 4;
      default: return 1;
    }
  }
  std::uint32_t bits_per_pixel() const { return channels() * depth; }
  std::size_t row_bytes(std::uint32_t w) const { return (std::size_t(w) * bits_per_pixel() + 7) / 8; }
};

bool read_header(const std::uint8_t* d, Image& im) {
  im.width = be32(d);
  im.height = be32(d + 4);
  im.depth = d[8];
  im.colour = d[9];
  if (d[10] != 0 || d[11] != 0 || d[12] > 1) return false;  // compression, filter method, interlace
  im.interlaced = d[12] == 1;
  const std::uint64_t w = im.width, h = im.height;
  if (w == 0 || h == 0 || w > kMaxPixmapSide || h > kMaxPixmapSide || w * h > kMaxImagePixels) return false;
  switch (im.colour) {
    case kGray:
    case kRgb:
    case kGrayAlpha:
    case kRgba: return im.depth == 8;
    case kPalette: return im.depth == 1 || im.depth == 2 || im.depth == 4 || im.depth == 8;
    default: return false;
  }
}

// Walks every chunk up to IEND: each CRC right, names and lengths as libpng wants them,
// the palette and its transparency read, the image data chunks collected. Only a gamma
// libpng leaves alone (within a few percent of the sRGB one it converts to) is
// accepted; every other ancillary chunk leaves the simplified reader's pixels alone.
bool walk_chunks(std::span<const std::uint8_t> bytes, Image& im) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return false;
  std::size_t at = 8;
  bool first = true, in_data = false, after_data = false, transparency = false;
  std::uint64_t longest_data = kLongestChunk;
  for (;;) {
    if (bytes.size() - at < 12) return false;
    const std::uint8_t* p = bytes.data() + at;
    const std::uint32_t length = be32(p);
    if (length > 0x7FFF'FFFFu || bytes.size() - at - 12 < length) return false;
    for (int i = 4; i < 8; ++i)
      if (!is_letter(p[i])) return false;
    const std::uint8_t* d = p + 8;
    if (crc32_gzip_refl(0, p + 4, length + 4) != be32(d + length)) return false;
    at += 12 + std::size_t(length);
    const std::uint32_t name = be32(p + 4);
    if (first) {
      if (name != kIHDR || length != 13 || !read_header(d, im)) return false;
      longest_data = std::max<std::uint64_t>(longest_data, std::uint64_t(im.height) * (std::uint64_t(im.width) * im.channels() + 1));
      first = false;
      continue;
    }
    if (name == kIDAT) {
      if (after_data || length > longest_data) return false;
      if (im.colour == kPalette && im.palette_size == 0) return false;
      im.data.emplace_back(d, length);
      in_data = true;
      continue;
    }
    if (in_data) after_data = true;
    if (name == kIEND) return after_data && length == 0;
    const bool critical = (p[4] & 0x20) == 0;
    if (length > kLongestChunk) return false;
    if (after_data) {
      if (critical) return false;
      continue;
    }
    if (name == kPLTE) {
      if (im.colour != kPalette || im.palette_size != 0 || length == 0 || length % 3 != 0 || length > 768) return false;
      // Entries beyond what the depth can index are dropped, as libpng does.
      im.palette_size = std::min<std::uint32_t>(length / 3, 1u << im.depth);
      for (std::uint32_t i = 0; i < im.palette_size; ++i)
        im.palette[i] = premultiplied_word(d[3 * i], d[3 * i + 1], d[3 * i + 2], 255);
      continue;
    }
    if (critical) return false;
    if (name == kTRNS) {
      if (im.colour != kPalette || im.palette_size == 0 || transparency || length == 0 || length > im.palette_size)
        return false;
      transparency = true;
      for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t w = im.palette[i];
        im.palette[i] = premultiplied_word(w >> 16 & 0xFF, w >> 8 & 0xFF, w & 0xFF, d[i]);
      }
      continue;
    }
    if (name == kGAMA) {
      if (length != 4) return false;
      const std::uint32_t gamma = be32(d);
      if (gamma < 44'000 || gamma > 47'000) return false;
    }
  }
}

// Feeds the image data chunks to ISA-L and hands out exact numbers of bytes.
class DataStream {
 public:
  DataStream(inflate_state& st, const std::vector<std::span<const std::uint8_t>>& parts) : st_(st), parts_(parts) {
    isal_inflate_init(&st_);
    st_.crc_flag = ISAL_ZLIB;  // header parsed, Adler-32 checked
    st_.avail_in = 0;
  }

  // The zlib header libpng takes: deflate with a 32 KiB window (libpng gives a smaller
  // window zlib's own distance limit, which ISA-L does not apply) and no dictionary.
  bool header_ok() const {
    std::uint8_t h[2];
    std::size_t got = 0;
    for (const auto& part : parts_)
      for (std::size_t i = 0; i < part.size() && got < 2; ++i) h[got++] = part[i];
    return got == 2 && h[0] == 0x78 && (h[1] & 0x20) == 0 && (h[0] << 8 | h[1]) % 31 == 0;
  }

  bool read(std::uint8_t* out, std::size_t n) {
    st_.next_out = out;
    st_.avail_out = static_cast<std::uint32_t>(n);
    while (st_.avail_out > 0) {
      if (st_.block_state == ISAL_BLOCK_FINISH) return false;  // the data ended early
      if (!step()) return false;
    }
    return true;
  }

  // The stream ends here, its checksum right, with nothing after it.
  bool finish() {
    std::uint8_t spare;
    st_.next_out = &spare;
    st_.avail_out = 1;
    while (st_.block_state != ISAL_BLOCK_FINISH)
      if (!step() || st_.avail_out == 0) return false;
    if (st_.avail_in != 0 || st_.read_in_length >= 8) return false;
    for (; next_ < parts_.size(); ++next_)
      if (!parts_[next_].empty()) return false;
    return true;
  }

 private:
  // One call of the decoder, with input from the next chunk when it has none; false
  // on an error or when it can go no further.
  bool step() {
    while (st_.avail_in == 0 && next_ < parts_.size()) {
      st_.next_in = const_cast<std::uint8_t*>(parts_[next_].data());
      st_.avail_in = static_cast<std::uint32_t>(parts_[next_].size());
      ++next_;
    }
    const std::uint32_t in = st_.avail_in, out = st_.avail_out;
    const int held = st_.read_in_length;
    const auto block = st_.block_state;
    const int rc = isal_inflate(&st_);
    if (rc < 0 || rc == ISAL_NEED_DICT) return false;
    return st_.avail_in != in || st_.avail_out != out || st_.read_in_length != held || st_.block_state != block;
  }

  inflate_state& st_;
  const std::vector<std::span<const std::uint8_t>>& parts_;
  std::size_t next_ = 0;
};

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int pa = std::abs(int(b) - int(c)), pb = std::abs(int(a) - int(c)), pc = std::abs(int(a) + int(b) - 2 * int(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

#ifdef __SSE2__
// Three bytes are put together in registers: a copy through memory would stall on
// store forwarding at every pixel.
template <std::size_t Bpp>
__m128i load_pixel(const std::uint8_t* p) {
  if constexpr (Bpp == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(int(v));
  } else {
    return _mm_cvtsi32_si128(int(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16));
  }
}

template <std::size_t Bpp>
void store_pixel(std::uint8_t* p, __m128i v) {
  const std::uint32_t w = std::uint32_t(_mm_cvtsi128_si32(v));
  if constexpr (Bpp == 4) {
    std::memcpy(p, &w, 4);
  } else {
    p[0] = std::uint8_t(w), p[1] = std::uint8_t(w >> 8), p[2] = std::uint8_t(w >> 16);
  }
}

// Three- and four-byte pixels, one pixel a step, all its bytes at once.
template <std::size_t Bpp>
void unfilter_sub_simd(std::uint8_t* row, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += Bpp) {
    a = _mm_add_epi8(load_pixel<Bpp>(row + i), a);
    store_pixel<Bpp>(row + i, a);
  }
}

template <std::size_t Bpp>
void unfilter_avg_simd(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i b = load_pixel<Bpp>(prev + i);
    // The rounded-up average less the rounding: (a + b) >> 1.
    const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(load_pixel<Bpp>(row + i), avg);
    store_pixel<Bpp>(row + i, a);
  }
}

__m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

__m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <std::size_t Bpp>
void unfilter_paeth_simd(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
  __m128i a = zero, c = zero;
  for (std::size_t i = 0; i < n; i += Bpp) {
    const __m128i b = _mm_unpacklo_epi8(load_pixel<Bpp>(prev + i), zero);
    const __m128i x = _mm_unpacklo_epi8(load_pixel<Bpp>(row + i), zero);
    const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_add_epi16(_mm_sub_epi16(a, c), _mm_sub_epi16(b, c)));
    const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // a where pa is least, else b where pb is, else c: libpng's order on ties.
    __m128i pick = select16(_mm_cmpeq_epi16(least, pb), b, c);
    pick = select16(_mm_cmpeq_epi16(least, pa), a, pick);
    a = _mm_and_si128(_mm_add_epi16(x, pick), low);
    c = b;
    store_pixel<Bpp>(row + i, _mm_packus_epi16(a, a));
  }
}
#endif

// The row above is another row of the same buffer, which the compiler cannot know.
void unfilter_up(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  std::size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
  }
#endif
  for (; i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
}

#ifdef __SSE2__
// Runs `simd` for 3- and 4-byte pixels, whose vector forms exist; false for others.
template <class Simd>
bool by_pixel_size(std::size_t bpp, Simd&& simd) {
  if (bpp == 3) simd(std::integral_constant<std::size_t, 3>{});
  else if (bpp == 4) simd(std::integral_constant<std::size_t, 4>{});
  else return false;
  return true;
}
#endif

// Undoes one row's filter in place; `prev` is the row above, unfiltered (zeros for
// the first row of a pass). Rows have slack after them for whole-word loads.
bool unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
  switch (type) {
    case 0: return true;
    case 1:
#ifdef __SSE2__
      if (by_pixel_size(bpp, [&](auto k) { unfilter_sub_simd<decltype(k)::value>(row, n); })) return true;
#endif
      for (std::size_t i = bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + row[i - bpp]);
      return true;
    case 2: unfilter_up(row, prev, n); return true;
    case 3:
#ifdef __SSE2__
      if (by_pixel_size(bpp, [&](auto k) { unfilter_avg_simd<decltype(k)::value>(row, prev, n); })) return true;
#endif
      for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = std::uint8_t(row[i] + (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
#ifdef __SSE2__
      if (by_pixel_size(bpp, [&](auto k) { unfilter_paeth_simd<decltype(k)::value>(row, prev, n); })) return true;
#endif
      for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
      for (std::size_t i = bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
      return true;
    default: return false;  // libpng refuses other filter types
  }
}

void rgba_to_words(const std::uint8_t* s, std::uint32_t* w, std::uint32_t n) {
  std::uint32_t i = 0;
#ifdef __SSE2__
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u)), green = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
  // Alpha's own lane is multiplied by 255, which leaves it as it is.
  const __m128i full_alpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  const __m128i colour_lanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    // R G B A bytes to the word's B G R A: red and blue change places.
    const __m128i t = _mm_or_si128(_mm_and_si128(v, green),
                                   _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                _mm_slli_epi32(_mm_and_si128(v, low), 16)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), t);
      continue;
    }
    auto premultiply = [&](__m128i px) {
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
      a = _mm_or_si128(_mm_and_si128(a, colour_lanes), full_alpha);
      __m128i m = _mm_add_epi16(_mm_mullo_epi16(px, a), _mm_set1_epi16(128));
      return _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), 8);
    };
    const __m128i lo = premultiply(_mm_unpacklo_epi8(t, zero)), hi = premultiply(_mm_unpackhi_epi8(t, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) w[i] = premultiplied_word(s[4 * i], s[4 * i + 1], s[4 * i + 2], s[4 * i + 3]);
}

// Reads four bytes per pixel of three: rows have slack after them.
void rgb_to_words(const std::uint8_t* s, std::uint32_t* w, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, s + 3 * i, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    w[i] = 0xFF000000u | v >> 8;
  }
}

void gray_to_words(const std::uint8_t* s, std::uint32_t* w, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) w[i] = 0xFF000000u | s[i] * 0x010101u;
}

void gray_alpha_to_words(const std::uint8_t* s, std::uint32_t* w, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t a = s[2 * i + 1];
    w[i] = a << 24 | mul_alpha(s[2 * i], a) * 0x010101u;
  }
}

// False for an index past the palette's end.
bool palette_to_words(const Image& im, const std::uint8_t* s, std::uint32_t* w, std::uint32_t n) {
  std::uint32_t top = 0;
  if (im.depth == 8) {
    for (std::uint32_t i = 0; i < n; ++i) {
      top = std::max<std::uint32_t>(top, s[i]);
      w[i] = im.palette[s[i]];
    }
  } else {
    const unsigned depth = im.depth, per_byte = 8 / depth, mask = (1u << depth) - 1;
    for (std::uint32_t i = 0; i < n; ++i) {
      const unsigned index = s[i / per_byte] >> (8 - depth * (i % per_byte + 1)) & mask;
      top = std::max<std::uint32_t>(top, index);
      w[i] = im.palette[index];
    }
  }
  return top < im.palette_size;
}

bool row_to_words(const Image& im, const std::uint8_t* s, std::uint32_t* w, std::uint32_t n) {
  switch (im.colour) {
    case kRgba: rgba_to_words(s, w, n); return true;
    case kRgb: rgb_to_words(s, w, n); return true;
    case kGray: gray_to_words(s, w, n); return true;
    case kGrayAlpha: gray_alpha_to_words(s, w, n); return true;
    default: return palette_to_words(im, s, w, n);
  }
}

struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// About this many bytes of filtered rows are inflated at a time: a strip stays in cache
// while it is unfiltered and converted.
constexpr std::size_t kStripBytes = 128 * 1024;
constexpr std::size_t kSlack = 16;

bool decode_rows(const Image& im, DataStream& in, Pixmap& out) {
  const std::span<const Pass> passes = im.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);
  const std::size_t bpp = std::max<std::size_t>(1, im.bits_per_pixel() / 8);
  const std::size_t widest = im.row_bytes(im.width) + 1;
  const std::size_t strip_rows = std::max<std::size_t>(1, kStripBytes / widest);
  // The row above the strip, then the strip.
  std::vector<std::uint8_t> buf(widest * (strip_rows + 1) + kSlack);
  std::vector<std::uint32_t> scattered(im.interlaced ? im.width : 0);
  for (const Pass& pass : passes) {
    if (pass.x0 >= im.width || pass.y0 >= im.height) continue;  // an empty pass has no rows at all
    const std::uint32_t pw = (im.width - pass.x0 + pass.dx - 1) / pass.dx;
    const std::uint32_t ph = (im.height - pass.y0 + pass.dy - 1) / pass.dy;
    const std::size_t row_len = im.row_bytes(pw) + 1;
    std::fill(buf.begin(), buf.begin() + std::ptrdiff_t(row_len), std::uint8_t(0));
    for (std::uint32_t y = 0; y < ph;) {
      const std::uint32_t rows = std::uint32_t(std::min<std::size_t>(strip_rows, ph - y));
      if (!in.read(buf.data() + row_len, rows * row_len)) return false;
      for (std::uint32_t r = 0; r < rows; ++r, ++y) {
        std::uint8_t* row = buf.data() + (r + 1) * row_len;
        const std::uint8_t* prev = row - row_len + 1;
        if (!unfilter(row[0], row + 1, prev, row_len - 1, bpp)) return false;
        const std::uint32_t oy = pass.y0 + y * pass.dy;
        std::uint32_t* dst = out.words() + std::size_t(oy) * im.width;
        if (!im.interlaced) {
          if (!row_to_words(im, row + 1, dst, pw)) return false;
          continue;
        }
        if (!row_to_words(im, row + 1, scattered.data(), pw)) return false;
        for (std::uint32_t i = 0; i < pw; ++i) dst[pass.x0 + i * pass.dx] = scattered[i];
      }
      std::memcpy(buf.data(), buf.data() + rows * row_len, row_len);
    }
  }
  return true;
}

// The filtered rows' bytes: every pass's rows, each with its filter type byte.
std::uint64_t image_data_size(const Image& im) {
  const std::span<const Pass> passes = im.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);
  std::uint64_t total = 0;
  for (const Pass& pass : passes) {
    if (pass.x0 >= im.width || pass.y0 >= im.height) continue;
    const std::uint32_t pw = (im.width - pass.x0 + pass.dx - 1) / pass.dx;
    const std::uint32_t ph = (im.height - pass.y0 + pass.dy - 1) / pass.dy;
    total += std::uint64_t(ph) * (im.row_bytes(pw) + 1);
  }
  return total;
}

// ISA-L takes some streams zlib refuses; those must stay refused, so the stream is
// first checked by zlib's rules.
bool zlib_would_inflate(const Image& im) {
  std::span<const std::uint8_t> raw;
  std::vector<std::uint8_t> joined;
  std::size_t nonempty = 0;
  for (const auto& part : im.data) nonempty += !part.empty();
  if (nonempty == 1) {
    for (const auto& part : im.data)
      if (!part.empty()) raw = part;
  } else {
    for (const auto& part : im.data) joined.insert(joined.end(), part.begin(), part.end());
    raw = joined;
  }
  return raw.size() >= 2 && deflate_stream_acceptable(raw.subspan(2), image_data_size(im));
}

}  // namespace

std::optional<Pixmap> read_plain_png(std::span<const std::uint8_t> bytes) {
  Image im;
  if (!walk_chunks(bytes, im) || !zlib_would_inflate(im)) return std::nullopt;
  thread_local std::unique_ptr<inflate_state> state(new (std::nothrow) inflate_state);
  if (!state) return std::nullopt;
  DataStream in(*state, im.data);
  if (!in.header_ok()) return std::nullopt;
  auto out = Pixmap::create_for_overwrite(im.width, im.height);
  if (!out || !decode_rows(im, in, *out) || !in.finish()) return std::nullopt;
  return out;
}

}  // namespace pptd::render
