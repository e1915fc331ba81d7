#pragma once
// Colour glyphs (the bitmap strikes of colour emoji faces) rasterised one way
// wherever they are drawn: page text and formulas alike. FreeType's face is
// the caller's; its headers stay out of this one.

#include <cstdint>
#include <optional>
#include <vector>

struct FT_FaceRec_;

namespace platform::fontdb {

// Sets `face` to draw at `pixel_size` device pixels per em: a scalable face
// directly, a bitmap-only face through its nearest strike (the smallest at
// least that large, else the largest). Gives the factor from the strike to the
// wanted size (1 for a scalable face); nothing when no size can be set.
std::optional<float> set_pixel_size(FT_FaceRec_* face, float pixel_size);

// Premultiplied RGBA; `left` and `top` place the image from the pen (top up).
struct RgbaImage {
  int left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> data;
};

// The glyph slot's colour bitmap (FreeType's premultiplied BGRA, loaded with
// FT_LOAD_COLOR) as RGBA, scaled by `scale` with a box filter.
RgbaImage color_bitmap(FT_FaceRec_* face, float scale);

}  // namespace platform::fontdb
