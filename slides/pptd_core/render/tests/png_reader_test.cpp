// Our PNG reader against libpng on generated pictures: the same pixels wherever ours
// reads a picture, and, on damaged ones, the same outcome (a picture or none).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pptd_core/render/deflate_rules.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/png_reader.hpp"

namespace pptd::render {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
  std::string name;
  Bytes data;
};

struct Spec {
  std::string label;
  std::uint32_t width = 13, height = 11;
  std::uint8_t colour = 6, depth = 8;
  bool interlaced = false;
  int filter = -1;                  // 0..4 on every row; -1 cycles through them row by row
  std::size_t idat_size = 0;        // largest image data chunk; 0 for one chunk
  bool empty_idat = false;          // a zero-length image data chunk first and between
  std::vector<Chunk> before;        // ancillary chunks after the header (and palette)
  std::uint32_t palette_size = 0;   // default: every index the depth allows
  std::uint32_t transparent = 0;    // palette entries with an alpha of their own
  int level = 6;
};

void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void put_chunk(Bytes& out, const std::string& name, const Bytes& data) {
  put32(out, std::uint32_t(data.size()));
  const std::size_t at = out.size();
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
  put32(out, std::uint32_t(crc32(0, &out[at], uInt(data.size() + 4))));
}

std::uint32_t channels(std::uint8_t colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// Samples with gradients (so that every filter has work), noise, and alpha of 0, 255
// and values between.
std::uint8_t sample(const Spec& s, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  const std::uint32_t noise = (x * 7919u + y * 104729u + c * 31u) * 2654435761u >> 24;
  std::uint32_t v = (x * 9 + y * 5 + c * 60 + (noise & 15)) & 0xFF;
  const bool alpha_channel = (s.colour == 4 && c == 1) || (s.colour == 6 && c == 3);
  if (alpha_channel) v = (x + y) % 5 == 0 ? 0 : (x + 2 * y) % 3 == 0 ? 255 : noise;
  if (s.colour == 3) v = noise % (s.palette_size ? s.palette_size : 1u << s.depth);
  return std::uint8_t(v);
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered rows of every pass, ready to deflate; `rows_delta` drops or adds rows
// of the last pass.
Bytes filtered_image(const Spec& s, int rows_delta = 0) {
  static const std::uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const std::uint32_t whole[1][4] = {{0, 0, 1, 1}};
  const auto* passes = s.interlaced ? adam7 : whole;
  const int n_passes = s.interlaced ? 7 : 1;
  const std::uint32_t ch = channels(s.colour), bits = ch * s.depth, bpp = std::max(1u, bits / 8);
  Bytes out;
  for (int p = 0; p < n_passes; ++p) {
    const auto [x0, y0, dx, dy] = passes[p];
    if (x0 >= s.width || y0 >= s.height) continue;
    const std::uint32_t pw = (s.width - x0 + dx - 1) / dx;
    std::uint32_t ph = (s.height - y0 + dy - 1) / dy;
    if (p == n_passes - 1) ph = std::uint32_t(int(ph) + rows_delta);
    const std::size_t row_bytes = (std::size_t(pw) * bits + 7) / 8;
    Bytes prev(row_bytes, 0);
    for (std::uint32_t j = 0; j < ph; ++j) {
      Bytes raw(row_bytes, 0);
      for (std::uint32_t i = 0; i < pw; ++i)
        for (std::uint32_t c = 0; c < ch; ++c) {
          const std::uint8_t v = sample(s, x0 + i * dx, y0 + j * dy, c);
          if (s.depth == 8) {
            raw[i * ch + c] = v;
          } else {
            const std::uint32_t bit = i * s.depth;
            raw[bit / 8] |= std::uint8_t(v << (8 - s.depth - bit % 8));
          }
        }
      const int type = s.filter >= 0 ? s.filter : int((j + std::uint32_t(p)) % 5);
      out.push_back(std::uint8_t(type));
      for (std::size_t k = 0; k < row_bytes; ++k) {
        const int a = k >= bpp ? raw[k - bpp] : 0, b = prev[k], c = k >= bpp ? prev[k - bpp] : 0;
        const int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
        out.push_back(std::uint8_t(raw[k] - pred));
      }
      prev = raw;
    }
  }
  return out;
}

Bytes deflate_zlib(const Bytes& raw, int level) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes z(n);
  EXPECT_EQ(compress2(z.data(), &n, raw.data(), uLong(raw.size()), level), Z_OK);
  z.resize(n);
  return z;
}

Bytes header_data(const Spec& s) {
  Bytes d;
  put32(d, s.width);
  put32(d, s.height);
  d.insert(d.end(), {s.depth, s.colour, 0, 0, std::uint8_t(s.interlaced ? 1 : 0)});
  return d;
}

Bytes assemble(const Spec& s, const Bytes& stream) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", header_data(s));
  if (s.colour == 3) {
    const std::uint32_t n = s.palette_size ? s.palette_size : 1u << s.depth;
    Bytes plte, trns;
    for (std::uint32_t i = 0; i < n; ++i) plte.insert(plte.end(), {std::uint8_t(i * 37), std::uint8_t(255 - i), std::uint8_t(i * 11 + 3)});
    put_chunk(png, "PLTE", plte);
    for (std::uint32_t i = 0; i < s.transparent; ++i) trns.push_back(std::uint8_t(i % 3 == 0 ? 0 : i * 29));
    if (s.transparent) put_chunk(png, "tRNS", trns);
  }
  for (const Chunk& c : s.before) put_chunk(png, c.name, c.data);
  const std::size_t step = s.idat_size ? s.idat_size : stream.size();
  if (s.empty_idat) put_chunk(png, "IDAT", {});
  for (std::size_t at = 0; at < stream.size(); at += step) {
    put_chunk(png, "IDAT", Bytes(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(std::min(stream.size(), at + step))));
    if (s.empty_idat) put_chunk(png, "IDAT", {});
  }
  put_chunk(png, "IEND", {});
  return png;
}

Bytes make_png(const Spec& s) { return assemble(s, deflate_zlib(filtered_image(s), s.level)); }

std::vector<std::uint32_t> words(const Pixmap& p) {
  return {p.words(), p.words() + std::size_t(p.width()) * p.height()};
}

Bytes be32_bytes(std::uint32_t v) {
  Bytes b;
  put32(b, v);
  return b;
}

std::vector<Spec> plain_specs() {
  std::vector<Spec> specs;
  struct Kind {
    std::uint8_t colour, depth;
  };
  for (Kind k : {Kind{0, 8}, Kind{2, 8}, Kind{3, 1}, Kind{3, 2}, Kind{3, 4}, Kind{3, 8}, Kind{4, 8}, Kind{6, 8}}) {
    for (bool interlaced : {false, true})
      for (int filter = -1; filter <= 4; ++filter) {
        Spec s;
        s.colour = k.colour, s.depth = k.depth, s.interlaced = interlaced, s.filter = filter;
        s.label = "colour " + std::to_string(k.colour) + " depth " + std::to_string(k.depth) +
                  (interlaced ? " interlaced" : "") + " filter " + std::to_string(filter);
        specs.push_back(s);
      }
  }
  auto add = [&](std::string label, auto change) {
    Spec s;
    s.label = std::move(label);
    change(s);
    specs.push_back(s);
  };
  add("one pixel", [](Spec& s) { s.width = s.height = 1; });
  add("interlaced, smaller than the first pass", [](Spec& s) { s.width = 3, s.height = 2, s.interlaced = true; });
  add("one column, interlaced", [](Spec& s) { s.width = 1, s.height = 17, s.interlaced = true; });
  add("wide and odd, RGB", [](Spec& s) { s.width = 1001, s.height = 3, s.colour = 2; });
  add("taller than a strip", [](Spec& s) { s.width = 301, s.height = 700, s.colour = 6; });
  add("many small image data chunks", [](Spec& s) { s.idat_size = 7, s.width = 40; });
  add("one-byte chunks and empty ones", [](Spec& s) { s.idat_size = 1, s.empty_idat = true; });
  add("stored blocks", [](Spec& s) { s.level = 0, s.width = 70; });
  add("palette of 3 with transparency, 2 bits", [](Spec& s) { s.colour = 3, s.depth = 2, s.palette_size = 3, s.transparent = 2; });
  add("palette 8 bits, transparency on part", [](Spec& s) { s.colour = 3, s.palette_size = 200, s.transparent = 100; });
  add("palette interlaced with transparency", [](Spec& s) { s.colour = 3, s.interlaced = true, s.transparent = 256; });
  add("sRGB gamma and harmless chunks", [](Spec& s) {
    s.before = {{"sRGB", {0}}, {"gAMA", be32_bytes(45455)}, {"pHYs", {0, 0, 11, 19, 0, 0, 11, 19, 1}},
                {"tEXt", {'k', 0, 'v'}}, {"sBIT", {5, 6, 5, 8}}, {"eXIf", {'M', 'M', 0, 42}}, {"cHRM", Bytes(32, 1)},
                {"prVt", {1, 2, 3}}};
  });
  add("sRGB-like gamma without sRGB", [](Spec& s) { s.colour = 2, s.before = {{"gAMA", be32_bytes(44000)}}; });
  return specs;
}

TEST(PlainPngReader, ReadsWhatLibpngReadsWithTheSamePixels) {
  for (const Spec& s : plain_specs()) {
    SCOPED_TRACE(s.label);
    const Bytes png = make_png(s);
    const auto ours = read_plain_png(png);
    const auto theirs = decode_png_pixmap_with_libpng(png);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(ours->width(), s.width);
    ASSERT_EQ(ours->height(), s.height);
    EXPECT_EQ(words(*ours), words(*theirs));
  }
}

// Pictures ours leaves to libpng, which may change their values (gamma) or read them
// at all (16 bits, another transparency kind); the result is libpng's.
TEST(PlainPngReader, LeavesOtherPicturesToLibpng) {
  std::vector<Spec> specs;
  auto add = [&](std::string label, auto change) {
    Spec s;
    s.label = std::move(label);
    change(s);
    specs.push_back(s);
  };
  add("16-bit RGBA", [](Spec& s) { s.depth = 16; });
  add("4-bit grey", [](Spec& s) { s.colour = 0, s.depth = 4; });
  add("linear gamma", [](Spec& s) { s.before = {{"gAMA", be32_bytes(100000)}}; });
  add("gamma 1/1.8", [](Spec& s) { s.colour = 2, s.before = {{"gAMA", be32_bytes(55555)}}; });
  add("grey with a transparent value", [](Spec& s) { s.colour = 0, s.before = {{"tRNS", {0, 7}}}; });
  add("RGB with a transparent colour", [](Spec& s) { s.colour = 2, s.before = {{"tRNS", {0, 7, 0, 8, 0, 9}}}; });
  for (const Spec& s : specs) {
    SCOPED_TRACE(s.label);
    Bytes png;
    if (s.depth == 16) {  // two bytes a sample: each of the 8-bit rows' bytes twice, unfiltered
      Spec narrow = s;
      narrow.depth = 8, narrow.filter = 0;
      const Bytes rows = filtered_image(narrow);
      Bytes wide;
      for (std::size_t i = 0, row = 4 * s.width + 1; i < rows.size(); ++i) {
        wide.push_back(rows[i]);
        if (i % row != 0) wide.push_back(rows[i]);
      }
      png = assemble(s, deflate_zlib(wide, 6));
    } else {
      png = make_png(s);
    }
    const auto theirs = decode_png_pixmap_with_libpng(png);
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(read_plain_png(png));
    const auto got = decode_png_pixmap(png);
    ASSERT_TRUE(got);
    EXPECT_EQ(words(*got), words(*theirs));
  }
}

// Chunks in the file, as offsets of their length fields.
std::vector<std::size_t> chunk_offsets(const Bytes& png, const char* name) {
  std::vector<std::size_t> found;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], name, 4) == 0) found.push_back(at);
    at += 12 + std::size_t(n);
  }
  return found;
}

void fix_crc(Bytes& png, std::size_t at) {
  const std::uint32_t n = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
  const std::uint32_t crc = std::uint32_t(crc32(0, &png[at + 4], n + 4));
  for (int i = 0; i < 4; ++i) png[at + 8 + n + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
}

// Raw deflate data of eight zero bytes whose literal/length code has a length-1 code
// for 0 and a length-2 one for the end of the block: one code of two bits is unused.
constexpr std::uint8_t kIncompleteCode[] = {0x05, 0xc0, 0x01, 0x09, 0x00, 0x00, 0x00, 0x80, 0x20, 0xff, 0xaf, 0x4e, 0x80, 0x00};

// Damaged pictures: whichever reader takes them, the outcome is libpng's, and never a
// read outside the bytes (the sanitizer builds run this too).
TEST(PlainPngReader, DamagedPicturesEndAsWithLibpng) {
  Spec base;
  base.width = 37, base.height = 29, base.idat_size = 200;
  const Bytes good = make_png(base);
  Spec palette = base;
  palette.colour = 3, palette.palette_size = 5;
  struct Case {
    std::string label;
    Bytes png;
    bool decodes;
  };
  std::vector<Case> cases;
  auto changed = [&](const Bytes& from, auto change) {
    Bytes b = from;
    change(b);
    return b;
  };
  const std::size_t first_idat = chunk_offsets(good, "IDAT").front(), last_idat = chunk_offsets(good, "IDAT").back();
  const std::size_t iend = chunk_offsets(good, "IEND").front();
  cases.push_back({"bad CRC on the header", changed(good, [](Bytes& b) { b[8 + 8 + 13] ^= 1; }), false});
  cases.push_back({"bad CRC on image data", changed(good, [&](Bytes& b) { b[first_idat + 8 + 200] ^= 1; }), false});
  cases.push_back({"image data changed under a right CRC", changed(good, [&](Bytes& b) {
                     b[first_idat + 8 + 50] ^= 0x10;
                     fix_crc(b, first_idat);
                   }),
                   false});
  cases.push_back({"wrong Adler-32", changed(good, [&](Bytes& b) {
                     const std::uint32_t n = std::uint32_t(b[last_idat + 2]) << 8 | b[last_idat + 3];
                     b[last_idat + 8 + n - 1] ^= 1;
                     fix_crc(b, last_idat);
                   }),
                   false});
  cases.push_back({"cut inside the image data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(first_idat + 100)), false});
  cases.push_back({"cut before IEND", Bytes(good.begin(), good.begin() + std::ptrdiff_t(iend)), true});
  cases.push_back({"garbage after IEND", changed(good, [](Bytes& b) { b.insert(b.end(), {1, 2, 3, 4, 5}); }), true});
  cases.push_back({"a row short", assemble(base, deflate_zlib(filtered_image(base, -1), 6)), false});
  cases.push_back({"a row too many", assemble(base, deflate_zlib(filtered_image(base, +1), 6)), true});
  cases.push_back({"bad filter type", [&] {
                     Bytes rows = filtered_image(base);
                     rows[(4 * base.width + 1) * 3] = 5;
                     return assemble(base, deflate_zlib(rows, 6));
                   }(),
                   false});
  cases.push_back({"palette index past the palette", [&] {
                     Bytes rows = filtered_image(palette);
                     rows[1] = 9;  // first row unfiltered: a raw index
                     rows[0] = 0;
                     return assemble(palette, deflate_zlib(rows, 6));
                   }(),
                   true});
  for (auto [w, h] : {std::pair{40000u, 2u}, std::pair{12000u, 12000u}}) {
    Spec big = base;
    big.width = w, big.height = h;
    cases.push_back({"too large " + std::to_string(w) + "x" + std::to_string(h), changed(good, [&](Bytes& b) {
                       const Bytes d = header_data(big);
                       std::copy(d.begin(), d.end(), b.begin() + 16);
                       fix_crc(b, 8);
                     }),
                     false});
  }
  cases.push_back({"unknown critical chunk", [&] {
                     Spec s = base;
                     s.before = {{"CRIT", {1}}};
                     return make_png(s);
                   }(),
                   false});
  cases.push_back({"image data after another chunk", changed(good, [&](Bytes& b) {
                     Bytes text;
                     put_chunk(text, "tEXt", {'a', 0, 'b'});
                     b.insert(b.begin() + std::ptrdiff_t(last_idat), text.begin(), text.end());
                   }),
                   false});
  cases.push_back({"a window smaller than the data uses", changed(good, [&](Bytes& b) {
                     b[first_idat + 8] = 0x08;  // 256 bytes; the check bits kept right
                     b[first_idat + 9] = std::uint8_t(31 - (0x08 << 8) % 31);
                     fix_crc(b, first_idat);
                   }),
                   false});
  {
    // Eight zero bytes (a 3 × 2 grey picture) coded with a literal code that leaves
    // one code unused: zlib refuses it, ISA-L would not.
    Spec grey;
    grey.width = 3, grey.height = 2, grey.colour = 0;
    Bytes stream = {0x78, 0x9C};
    stream.insert(stream.end(), std::begin(kIncompleteCode), std::end(kIncompleteCode));
    put32(stream, std::uint32_t(adler32(1, Bytes(8, 0).data(), 8)));
    cases.push_back({"a Huffman code with an unused code", assemble(grey, stream), false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto theirs = decode_png_pixmap_with_libpng(c.png);
    const auto got = decode_png_pixmap(c.png);
    EXPECT_EQ(bool(theirs), c.decodes);
    ASSERT_EQ(bool(got), bool(theirs));
    if (got) {
      EXPECT_EQ(words(*got), words(*theirs));
    }
  }
}

// The stream check takes what zlib writes with every strategy and level (fixed and
// dynamic codes, stored blocks, long and short matches) and refuses what zlib does.
TEST(DeflateRules, TakeWhatZlibTakesAndRefuseTheRest) {
  Bytes text, noise(70000), runs(100000, 7);
  for (int i = 0; i < 3000; ++i) text.insert(text.end(), {'a', std::uint8_t('b' + i % 7), ' ', std::uint8_t(i % 251)});
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t((i * 2654435761u) >> 13);
  for (const Bytes* data : {&text, &noise, &runs}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED})
      for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE("strategy " + std::to_string(strategy) + " level " + std::to_string(level));
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
        Bytes raw(deflateBound(&z, uLong(data->size())));
        z.next_in = const_cast<std::uint8_t*>(data->data());
        z.avail_in = uInt(data->size());
        z.next_out = raw.data();
        z.avail_out = uInt(raw.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        raw.resize(z.total_out);
        deflateEnd(&z);
        EXPECT_TRUE(deflate_stream_acceptable(raw, data->size()));
        EXPECT_FALSE(deflate_stream_acceptable(raw, data->size() + 1));
        EXPECT_FALSE(deflate_stream_acceptable(std::span(raw).first(raw.size() / 2), data->size()));
      }
  }
  EXPECT_FALSE(deflate_stream_acceptable(kIncompleteCode, 8));
  EXPECT_FALSE(deflate_stream_acceptable({}, 0));
}

}  // namespace
}  // namespace pptd::render
