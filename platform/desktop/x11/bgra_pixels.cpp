#include "platform/desktop/x11/bgra_pixels.hpp"

#include <cstring>

namespace platform::desktop::x11 {
namespace {

struct Channel {
  int shift = 0;
  std::uint32_t mask = 0;  // shifted down
  std::uint8_t lut[1024];  // value -> 0...255, for masks of at most 10 bits
};

Channel channel(std::uint32_t mask) {
  Channel c;
  if (!mask) return c;
  while (!(mask & 1)) mask >>= 1, ++c.shift;
  c.mask = mask;
  if (mask < 1024)
    for (std::uint32_t v = 0; v <= mask; ++v) c.lut[v] = static_cast<std::uint8_t>(v * 255 / mask);
  return c;
}

std::uint8_t scale(std::uint32_t pixel, const Channel& c) {
  if (!c.mask) return 0;
  const std::uint32_t v = (pixel >> c.shift) & c.mask;
  return c.mask < 1024 ? c.lut[v] : static_cast<std::uint8_t>(std::uint64_t{v} * 255 / c.mask);
}

// Reads one pixel of `Bytes` bytes in the image's byte order.
template <std::size_t Bytes>
std::uint32_t readPixel(const std::uint8_t* s, bool msbFirst) {
  std::uint32_t p = 0;
  if (msbFirst)
    for (std::size_t k = 0; k < Bytes; ++k) p = (p << 8) | s[k];
  else
    for (std::size_t k = Bytes; k-- > 0;) p = (p << 8) | s[k];
  return p;
}

template <std::size_t Bytes>
void convertMasked(const std::uint8_t* src, std::size_t width, bool msbFirst, const Channel& r, const Channel& g,
                   const Channel& b, std::uint8_t* dst) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint32_t p = readPixel<Bytes>(src + i * Bytes, msbFirst);
    std::uint8_t* d = dst + i * 4;
    d[0] = scale(p, b);
    d[1] = scale(p, g);
    d[2] = scale(p, r);
    d[3] = 0xff;
  }
}

bool isNativeBgrx(const PixelLayout& l) {
  return l.bitsPerPixel == 32 && !l.msbFirst && l.redMask == 0xff0000 && l.greenMask == 0xff00 && l.blueMask == 0xff;
}

}  // namespace

bool canConvert(const PixelLayout& l) {
  return l.bitsPerPixel == 16 || l.bitsPerPixel == 24 || l.bitsPerPixel == 32;
}

void convertRow(const std::uint8_t* src, std::size_t width, const PixelLayout& l, std::uint8_t* dst) {
  if (isNativeBgrx(l)) {
    // Already B, G, R, X in memory: one pass that only sets the alpha byte.
    for (std::size_t i = 0; i < width; ++i) {
      std::uint32_t p;
      std::memcpy(&p, src + i * 4, 4);
      p |= 0xff000000u;
      std::memcpy(dst + i * 4, &p, 4);
    }
    return;
  }
  const Channel r = channel(l.redMask), g = channel(l.greenMask), b = channel(l.blueMask);
  switch (l.bitsPerPixel) {
    case 32: return convertMasked<4>(src, width, l.msbFirst, r, g, b, dst);
    case 24: return convertMasked<3>(src, width, l.msbFirst, r, g, b, dst);
    case 16: return convertMasked<2>(src, width, l.msbFirst, r, g, b, dst);
    default: return;
  }
}

}  // namespace platform::desktop::x11
