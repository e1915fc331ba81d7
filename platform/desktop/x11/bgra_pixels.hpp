#pragma once
// Conversion of X image rows into tightly packed BGRA with alpha 255: the capture's hot
// loop. The layout is the image's, described without the X headers.

#include <cstddef>
#include <cstdint>

namespace platform::desktop::x11 {

struct PixelLayout {
  int bitsPerPixel = 32;
  bool msbFirst = false;  // byte order of a pixel in memory
  std::uint32_t redMask = 0xff0000;
  std::uint32_t greenMask = 0xff00;
  std::uint32_t blueMask = 0xff;
};

// Whether convertRow handles the layout (16, 24 and 32 bits per pixel).
bool canConvert(const PixelLayout& layout);
// Converts `width` pixels of one row at `src` into `dst` (width * 4 bytes).
void convertRow(const std::uint8_t* src, std::size_t width, const PixelLayout& layout, std::uint8_t* dst);

}  // namespace platform::desktop::x11
