// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "pptd_core/render/image_codec.hpp"

namespace pptd::render {
namespace {

// One row of a premultiplied pixmap as straight RGBA.
void straight_rgba_row(const Pixmap& p, std::uint32_t y, std::uint8_t* out) {
  const std::uint32_t* w = p.words() + std::size_t(y) * p.width();
  for (std::uint32_t x = 0; x < p.width(); ++x) {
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

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

bool jpeg_into(const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h, int quality,
               unsigned char** buffer, unsigned long* size, JpegError& err) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.message[0] = 0;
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

// --- PNG --------------------------------------------------------------------------
//
// Pages are mostly flat colour, gradients and text, written often and read rarely. A
// general deflate spends most of its time searching for matches that, in a page, are
// nearly always one pixel to the left or one row up; this writer looks only there,
// which makes it several times faster than a general one at a similar size.
//
// Rows are left unfiltered unless they have few runs (filters turn the antialiased
// edges of text into more varied bytes). A run of pixels equal to the one on the left
// becomes a match at distance 4, a run equal to the row above (two pixels or more: one
// costs more as a far match than as literals) a match at distance one row; everything
// else is literals. Each block of tokens gets its own Huffman codes.

constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr unsigned kMaxDistance = 32768;
constexpr unsigned kMaxMatch = 258;
constexpr std::uint32_t kMinUpRun = 2;

// Bits least significant first, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t value, unsigned count) {  // count <= 32
    bits_ |= std::uint64_t(value) << count_;
    count_ += count;
    if (count_ >= 32) {
      const std::size_t at = out_.size();
      out_.resize(at + 4);  // amortised: the vector grows geometrically
      const std::uint32_t low = std::uint32_t(bits_);
      std::memcpy(out_.data() + at, &low, 4);  // little-endian hosts only, checked below
      bits_ >>= 32;
      count_ -= 32;
    }
  }
  void flush() {  // to a byte boundary
    for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0, bits_ >>= 8) out_.push_back(std::uint8_t(bits_));
    bits_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};
static_assert(std::endian::native == std::endian::little);

// zlib's checksum of the uncompressed stream, in 16 byte-wide lanes the compiler can
// vectorise: lane i sums its bytes (s) and, before each step, the sums so far (t); a
// block of m steps then adds Σs to a and 16·m·a + 16·Σt + Σ(16 - i)·s to b.
std::uint32_t adler32_update(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t kMod = 65521;
  constexpr std::size_t kBlock = 5552 / 16 * 16;  // bytes before the serial sums could overflow
  std::uint64_t a = adler & 0xffff, b = adler >> 16;
  while (n > 0) {
    std::size_t block = std::min(n, kBlock);
    n -= block;
    const std::size_t steps = block / 16;
    std::uint32_t s[16] = {}, t[16] = {};
    for (std::size_t k = 0; k < steps; ++k, p += 16) {
      for (unsigned i = 0; i < 16; ++i) {
        t[i] += s[i];
        s[i] += p[i];
      }
    }
    std::uint64_t sum = 0, weighted = 0, before = 0;
    for (unsigned i = 0; i < 16; ++i) {
      sum += s[i];
      weighted += (16 - i) * std::uint64_t(s[i]);
      before += t[i];
    }
    b += 16 * steps * a + 16 * before + weighted;
    a += sum;
    for (block -= steps * 16; block > 0; --block) b += a += *p++;
    a %= kMod;
    b %= kMod;
  }
  return std::uint32_t((b << 16) | a);
}

// Huffman code lengths of at most `limit` bits for `n` symbols. Every code gets at least
// two symbols (a one-symbol code is legal but some decoders refuse it), so symbols 0 and
// 1 are given a weight when fewer are used.
void huffman_lengths(std::uint32_t* freq, unsigned n, unsigned limit, std::uint8_t* lengths) {
  unsigned used = 0;
  for (unsigned i = 0; i < n; ++i) used += freq[i] != 0;
  for (unsigned i = 0; used < 2; ++i) {
    if (freq[i] == 0) freq[i] = 1, ++used;
  }
  std::vector<std::uint32_t> weight(freq, freq + n);
  std::vector<std::uint16_t> symbols;
  std::vector<std::uint64_t> w;
  std::vector<std::uint32_t> parent;
  for (;;) {
    symbols.clear();
    for (unsigned i = 0; i < n; ++i)
      if (weight[i]) symbols.push_back(std::uint16_t(i));
    std::sort(symbols.begin(), symbols.end(),
              [&](std::uint16_t a, std::uint16_t b) { return weight[a] != weight[b] ? weight[a] < weight[b] : a < b; });
    // Two queues: the sorted leaves and the internal nodes, made in increasing weight.
    const unsigned k = unsigned(symbols.size()), total = 2 * k - 1;
    w.assign(total, 0);
    parent.assign(total, 0);
    for (unsigned i = 0; i < k; ++i) w[i] = weight[symbols[i]];
    unsigned leaf = 0, inner = k;
    auto lightest = [&](unsigned made) { return leaf < k && (inner >= made || w[leaf] <= w[inner]) ? leaf++ : inner++; };
    for (unsigned made = k; made < total; ++made) {
      const unsigned a = lightest(made), b = lightest(made);
      w[made] = w[a] + w[b];
      parent[a] = parent[b] = made;
    }
    std::vector<std::uint8_t> depth(total, 0);
    unsigned longest = 0;
    for (unsigned i = total - 1; i-- > 0;) {
      depth[i] = std::uint8_t(depth[parent[i]] + 1);
      longest = std::max<unsigned>(longest, depth[i]);
    }
    if (longest <= limit) {
      std::fill(lengths, lengths + n, 0);
      for (unsigned i = 0; i < k; ++i) lengths[symbols[i]] = depth[i];
      return;
    }
    // Too deep: flatten the weights and build again (all equal weights fit any limit).
    for (auto& x : weight)
      if (x) x = (x + 1) / 2;
  }
}

// Canonical codes, bit-reversed for writing least significant bit first.
void huffman_codes(const std::uint8_t* lengths, unsigned n, std::uint16_t* codes) {
  unsigned count[16] = {}, next[16] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (unsigned i = 0; i < n; ++i) {
    const unsigned len = lengths[i];
    if (!len) continue;
    unsigned code = next[len]++, reversed = 0;
    for (unsigned b = 0; b < len; ++b, code >>= 1) reversed = (reversed << 1) | (code & 1);
    codes[i] = std::uint16_t(reversed);
  }
}

// A token is a literal byte (< 256) or a match: 256 + (length - 3) * 2 + which distance
// (0: the pixel to the left, 1: the row above).
class PageDeflater {
 public:
  PageDeflater(std::vector<std::uint8_t>& out, std::uint32_t row_bytes) : bits_(out) {
    const std::uint32_t up = row_bytes;
    distance_code_[0] = 3;  // 4
    unsigned code = 0;
    while (code + 1 < 30 && kDistanceBase[code + 1] <= up) ++code;
    distance_code_[1] = std::uint8_t(code);
    distance_extra_[1] = std::uint16_t(up - kDistanceBase[code]);
    tokens_.reserve(kBlockTokens);
  }

  void literal(std::uint8_t byte) {
    ++litlen_freq_[byte];
    push(byte);
  }
  // `bytes` of at least 3, in pieces of at most 258 that never leave less than 3.
  void match(std::uint32_t bytes, unsigned which) {
    while (bytes > kMaxMatch) {
      const std::uint32_t piece = bytes - kMaxMatch >= 3 ? kMaxMatch : bytes - 3;
      one_match(piece, which);
      bytes -= piece;
    }
    one_match(bytes, which);
  }
  void finish() {
    write_block(true);
    bits_.flush();
  }

 private:
  static constexpr std::size_t kBlockTokens = 1 << 16;

  static unsigned length_code(unsigned len) {  // 0..28 for 3..258
    unsigned code = 0;
    while (code + 1 < 29 && kLengthBase[code + 1] <= len) ++code;
    return code;
  }
  void one_match(std::uint32_t len, unsigned which) {
    ++litlen_freq_[257 + length_codes()[len - 3]];
    ++distance_freq_[distance_code_[which]];
    push(std::uint16_t(256 + (len - 3) * 2 + which));
  }
  static const std::uint8_t* length_codes() {
    static const auto table = [] {
      std::array<std::uint8_t, 256> t{};
      for (unsigned len = 3; len <= kMaxMatch; ++len) t[len - 3] = std::uint8_t(length_code(len));
      return t;
    }();
    return table.data();
  }
  void push(std::uint16_t token) {
    tokens_.push_back(token);
    if (tokens_.size() == kBlockTokens) write_block(false);
  }

  void write_block(bool last) {
    ++litlen_freq_[256];
    std::uint8_t lengths[286 + 30];
    huffman_lengths(litlen_freq_, 286, 15, lengths);
    huffman_lengths(distance_freq_, 30, 15, lengths + 286);
    std::uint16_t litlen_code[286], distance_code[30];
    huffman_codes(lengths, 286, litlen_code);
    huffman_codes(lengths + 286, 30, distance_code);
    unsigned hlit = 286, hdist = 30;
    while (lengths[hlit - 1] == 0) --hlit;
    while (lengths[286 + hdist - 1] == 0) --hdist;
    // The two length lists, run-length coded as one sequence.
    std::uint8_t all[286 + 30];
    std::copy(lengths, lengths + hlit, all);
    std::copy(lengths + 286, lengths + 286 + hdist, all + hlit);
    const unsigned total = hlit + hdist;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;  // symbol, extra value
    std::uint32_t cl_freq[19] = {};
    auto emit = [&](unsigned sym, unsigned extra) {
      runs.emplace_back(std::uint8_t(sym), std::uint8_t(extra));
      ++cl_freq[sym];
    };
    for (unsigned i = 0; i < total;) {
      const std::uint8_t v = all[i];
      unsigned run = 1;
      while (i + run < total && all[i + run] == v) ++run;
      i += run;
      if (v == 0) {
        for (; run >= 11; run -= std::min(run, 138u)) emit(18, std::min(run, 138u) - 11);
        if (run >= 3) emit(17, run - 3), run = 0;
      } else {
        emit(v, 0), --run;
        for (; run >= 3; run -= std::min(run, 6u)) emit(16, std::min(run, 6u) - 3);
      }
      for (; run > 0; --run) emit(v, 0);
    }
    std::uint8_t cl_lengths[19];
    std::uint16_t cl_code[19];
    huffman_lengths(cl_freq, 19, 7, cl_lengths);
    huffman_codes(cl_lengths, 19, cl_code);
    unsigned hclen = 19;
    while (hclen > 4 && cl_lengths[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

    bits_.put(last ? 1 : 0, 1);
    bits_.put(2, 2);  // dynamic Huffman codes
    bits_.put(hlit - 257, 5);
    bits_.put(hdist - 1, 5);
    bits_.put(hclen - 4, 4);
    for (unsigned i = 0; i < hclen; ++i) bits_.put(cl_lengths[kCodeLengthOrder[i]], 3);
    for (auto [sym, extra] : runs) {
      bits_.put(cl_code[sym], cl_lengths[sym]);
      if (sym == 16) bits_.put(extra, 2);
      if (sym == 17) bits_.put(extra, 3);
      if (sym == 18) bits_.put(extra, 7);
    }
    const std::uint8_t* codes_of_length = length_codes();
    for (const std::uint16_t t : tokens_) {
      if (t < 256) {
        bits_.put(litlen_code[t], lengths[t]);
        continue;
      }
      const unsigned len = ((t - 256u) >> 1) + 3, which = t & 1u;
      const unsigned lc = codes_of_length[len - 3];
      bits_.put(litlen_code[257 + lc], lengths[257 + lc]);
      if (kLengthExtra[lc]) bits_.put(len - kLengthBase[lc], kLengthExtra[lc]);
      const unsigned dc = distance_code_[which];
      bits_.put(distance_code[dc], lengths[286 + dc]);
      if (kDistanceExtra[dc]) bits_.put(which ? distance_extra_[1] : 0, kDistanceExtra[dc]);
    }
    bits_.put(litlen_code[256], lengths[256]);
    tokens_.clear();
    std::fill(std::begin(litlen_freq_), std::end(litlen_freq_), 0);
    std::fill(std::begin(distance_freq_), std::end(distance_freq_), 0);
  }

  BitWriter bits_;
  std::vector<std::uint16_t> tokens_;
  std::uint32_t litlen_freq_[286] = {};
  std::uint32_t distance_freq_[30] = {};
  std::uint8_t distance_code_[2] = {};
  std::uint16_t distance_extra_[2] = {};
};

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[5], const std::uint8_t* data, std::size_t size) {
  put_be32(out, std::uint32_t(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put_be32(out, std::uint32_t(::crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Encodes the rows `row(y, scratch)` points at, each width × 4 straight RGBA
// bytes; `scratch` holds one row for sources that convert as they go.
template <class RowSource>
base::Result<std::vector<std::uint8_t>> encode_png_rows(std::uint32_t width, std::uint32_t height, RowSource&& row) {
  if (width == 0 || height == 0 || width > 0x7fffffffu / 4 - 1 || height > 0x7fffffffu)
    return base::fail("PNG encoding failed: image size out of range");
  const std::size_t stride = std::size_t(width) * 4;
  // `line` is the row as written (filter byte first), `above` the one before it;
  // `prior` the row before unfiltered (zeros above the first).
  std::vector<std::uint8_t> scratch(stride), line(stride + 1), above(stride + 1), prior(stride);
  std::vector<std::uint8_t> z;
  z.reserve(std::min<std::size_t>(stride * height / 8 + 1024, std::size_t(64) << 20));
  z.insert(z.end(), {0x78, 0x01});  // deflate, 32 KiB window, fastest
  std::uint32_t adler = 1;
  {
    PageDeflater deflater(z, std::uint32_t(std::min<std::size_t>(stride + 1, kMaxDistance)));
    const bool rows_reachable = stride + 1 <= kMaxDistance;
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* raw = row(y, scratch.data());
      std::uint8_t* f = line.data();
      // Rows mostly without runs (photographs), judged from every fourth pixel, are
      // AVERAGE-filtered: differences from the neighbours compress where the pixels
      // themselves do not.
      std::uint32_t runs = 0, seen = 0;
      for (std::uint32_t x = 1; x < width; x += 4, ++seen) {
        const std::uint32_t v = load32(raw + 4 * std::size_t(x));
        runs += (v == load32(raw + 4 * std::size_t(x - 1))) | (v == load32(prior.data() + 4 * std::size_t(x)));
      }
      f[0] = runs * 2 < seen ? 3 : 0;
      if (f[0] == 0) {
        std::memcpy(f + 1, raw, stride);
      } else {
        for (std::size_t i = 0; i < 4; ++i) f[1 + i] = std::uint8_t(raw[i] - (prior[i] >> 1));
        for (std::size_t i = 4; i < stride; ++i) f[1 + i] = std::uint8_t(raw[i] - ((raw[i - 4] + prior[i]) >> 1));
      }
      std::memcpy(prior.data(), raw, stride);
      adler = adler32_update(adler, f, stride + 1);

      const bool up = rows_reachable && y > 0;
      const std::uint8_t* px = f + 1;
      const std::uint8_t* ab = above.data() + 1;
      auto up_run = [&](std::uint32_t x) {
        std::uint32_t n = 0;
        if (up)
          while (x + n < width && load32(px + 4 * std::size_t(x + n)) == load32(ab + 4 * std::size_t(x + n))) ++n;
        return n;
      };
      std::uint32_t x = 0;
      // A row starting like the one above, filtered alike, starts with a match.
      if (const std::uint32_t n = up && above[0] == f[0] ? up_run(0) : 0; n > 0) {
        deflater.match(1 + 4 * n, 1);
        x = n;
      } else {
        deflater.literal(f[0]);
      }
      while (x < width) {
        std::uint32_t left = 0;
        if (x > 0) {
          const std::uint32_t prev = load32(px + 4 * std::size_t(x - 1));
          while (x + left < width && load32(px + 4 * std::size_t(x + left)) == prev) ++left;
        }
        const std::uint32_t upn = up_run(x);
        if (left == 0 && upn < kMinUpRun) {
          const std::uint8_t* p = px + 4 * std::size_t(x);
          deflater.literal(p[0]), deflater.literal(p[1]), deflater.literal(p[2]), deflater.literal(p[3]);
          ++x;
        } else if (upn > left) {
          deflater.match(4 * upn, 1);
          x += upn;
        } else {
          deflater.match(4 * left, 0);
          x += left;
        }
      }
      std::swap(line, above);
    }
    deflater.finish();
  }
  put_be32(z, adler);

  std::vector<std::uint8_t> out;
  out.reserve(z.size() + 64);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
  put_chunk(out, "IHDR", header.data(), header.size());
  constexpr std::size_t kMaxChunk = std::size_t(1) << 30;
  for (std::size_t at = 0; at < z.size(); at += kMaxChunk)
    put_chunk(out, "IDAT", z.data() + at, std::min(kMaxChunk, z.size() - at));
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                        const std::vector<std::uint8_t>& rgba) {
  return encode_png_rows(width, height, [&](std::uint32_t y, std::uint8_t*) {
    return rgba.data() + std::size_t(y) * width * 4;
  });
}

// Row by row: a page never needs a second, straight copy of itself.
base::Result<std::vector<std::uint8_t>> encode_png(const Pixmap& pixmap) {
  return encode_png_rows(pixmap.width(), pixmap.height(), [&](std::uint32_t y, std::uint8_t* scratch) {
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
