// Our plain-PNG reader against libpng on outside bytes: whatever ours reads, libpng
// reads too, to the same pixels. The first byte picks how the rest is taken:
//   0  a PNG file as it is;
//   1  a PNG file whose chunk CRCs are made right first, to get past them;
//   2  13 header bytes, then image data rows that are deflated and wrapped into a
//      PNG here (palette and transparency added for a palette picture), so that the
//      rows reach the filters and pixel conversion behind a stream both readers take;
//   3  13 header bytes, then raw deflate data, wrapped here with the checksum of what
//      ISA-L inflates it to: a stream zlib (so libpng) refuses and ISA-L takes must
//      not come out as a picture.
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/png_reader.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void put_chunk(Bytes& out, const char* name, const std::uint8_t* data, std::size_t n) {
  put32(out, std::uint32_t(n));
  const std::size_t at = out.size();
  out.insert(out.end(), name, name + 4);
  out.insert(out.end(), data, data + n);
  put32(out, std::uint32_t(crc32(0, &out[at], uInt(n + 4))));
}

void fix_crcs(Bytes& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = be32(&png[at]);
    if (n > png.size() - at - 12) break;
    const std::uint32_t crc = std::uint32_t(crc32(0, &png[at + 4], uInt(n + 4)));
    for (int i = 0; i < 4; ++i) png[at + 8 + n + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    at += 12 + std::size_t(n);
  }
}

// Header, palette and image data around an already deflated stream.
Bytes wrap_stream(const std::uint8_t* d, const Bytes& stream) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", d, 13);
  if (d[9] == 3) {
    std::uint8_t plte[768], trns[256];
    for (int i = 0; i < 256; ++i) {
      plte[3 * i] = std::uint8_t(i * 7), plte[3 * i + 1] = std::uint8_t(255 - i), plte[3 * i + 2] = std::uint8_t(i * 13);
      trns[i] = std::uint8_t(i * 5);
    }
    const std::size_t entries = d[8] <= 8 ? std::size_t(1) << d[8] : 256;
    put_chunk(png, "PLTE", plte, 3 * entries);
    if (d[12] & 0x80) put_chunk(png, "tRNS", trns, entries / 2 + 1);
  }
  put_chunk(png, "IDAT", stream.data(), stream.size());
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

Bytes wrap(const std::uint8_t* d, std::size_t size) {
  if (size < 13) return {};
  uLongf n = compressBound(uLong(size - 13));
  Bytes z(n);
  if (compress2(z.data(), &n, d + 13, uLong(size - 13), 6) != Z_OK) return {};
  z.resize(n);
  return wrap_stream(d, z);
}

Bytes wrap_raw_deflate(const std::uint8_t* d, std::size_t size) {
  if (size < 13) return {};
  static inflate_state st;
  Bytes out(1 << 20);
  isal_inflate_init(&st);
  st.next_in = const_cast<std::uint8_t*>(d + 13);
  st.avail_in = std::uint32_t(size - 13);
  st.next_out = out.data();
  st.avail_out = std::uint32_t(out.size());
  if (isal_inflate_stateless(&st) != ISAL_DECOMP_OK) return {};
  const std::uint32_t adler = std::uint32_t(adler32(1, out.data(), st.total_out));
  // Only what the decoder took: the checksum goes right after the last block.
  const std::size_t used = size - 13 - st.avail_in - std::size_t(st.read_in_length / 8);
  Bytes z = {0x78, 0x9C};
  z.insert(z.end(), d + 13, d + 13 + used);
  put32(z, adler);
  return wrap_stream(d, z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Bytes png;
  if (data[0] == 2) {
    png = wrap(data + 1, size - 1);
  } else if (data[0] == 3) {
    png = wrap_raw_deflate(data + 1, size - 1);
  } else {
    png.assign(data + 1, data + size);
    if (data[0] == 1) fix_crcs(png);
  }
  const auto ours = pptd::render::read_plain_png(png);
  if (!ours) return 0;
  const auto theirs = pptd::render::decode_png_pixmap_with_libpng(png);
  if (!theirs || theirs->width() != ours->width() || theirs->height() != ours->height() ||
      std::memcmp(theirs->words(), ours->words(), std::size_t(ours->width()) * ours->height() * 4) != 0)
    std::abort();
  return 0;
}
