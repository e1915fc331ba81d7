#include "platform/fontdb/color_glyph.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace platform::fontdb {

namespace {

// Box-filtered resize of premultiplied RGBA (colour bitmap strikes).
std::vector<std::uint8_t> resize_rgba(const std::vector<std::uint8_t>& src, std::uint32_t sw, std::uint32_t sh,
                                      std::uint32_t dw, std::uint32_t dh) {
  std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4);
  const double fx = double(sw) / dw, fy = double(sh) / dh;
  for (std::uint32_t y = 0; y < dh; ++y) {
    const double y0 = y * fy, y1 = (y + 1) * fy;
    for (std::uint32_t x = 0; x < dw; ++x) {
      const double x0 = x * fx, x1 = (x + 1) * fx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (auto sy = std::uint32_t(y0); sy < std::min<double>(std::ceil(y1), sh); ++sy) {
        const double wy = std::min<double>(y1, sy + 1) - std::max<double>(y0, sy);
        for (auto sx = std::uint32_t(x0); sx < std::min<double>(std::ceil(x1), sw); ++sx) {
          const double w = wy * (std::min<double>(x1, sx + 1) - std::max<double>(x0, sx));
          const std::uint8_t* p = &src[(std::size_t(sy) * sw + sx) * 4];
          for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
          area += w;
        }
      }
      std::uint8_t* o = &out[(std::size_t(y) * dw + x) * 4];
      for (int c = 0; c < 4; ++c) o[c] = area > 0 ? std::uint8_t(std::lround(std::min(255.0, acc[c] / area))) : 0;
    }
  }
  return out;
}

}  // namespace

std::optional<float> set_pixel_size(FT_FaceRec_* ft, float pixel_size) {
  if (!(pixel_size > 0)) return std::nullopt;
  if (FT_IS_SCALABLE(ft)) {
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72) != 0)
      return std::nullopt;
    return 1.0f;
  }
  if (ft->num_fixed_sizes <= 0) return std::nullopt;
  int best = 0;
  for (int i = 1; i < ft->num_fixed_sizes; ++i) {
    const auto ppem = ft->available_sizes[i].y_ppem, bp = ft->available_sizes[best].y_ppem;
    const bool best_small = bp < pixel_size * 64;
    if ((best_small && ppem > bp) || (!best_small && ppem >= pixel_size * 64 && ppem < bp)) best = i;
  }
  if (FT_Select_Size(ft, best) != 0) return std::nullopt;
  return pixel_size * 64 / float(ft->available_sizes[best].y_ppem);
}

RgbaImage color_bitmap(FT_FaceRec_* ft, float scale) {
  const FT_GlyphSlot slot = ft->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  RgbaImage img;
  img.left = slot->bitmap_left;
  img.top = slot->bitmap_top;
  img.width = bm.width;
  img.height = bm.rows;
  img.data.resize(std::size_t(bm.width) * bm.rows * 4);
  for (unsigned y = 0; y < bm.rows; ++y) {
    for (unsigned x = 0; x < bm.width; ++x) {
      const std::uint8_t* p = bm.buffer + std::ptrdiff_t(y) * bm.pitch + x * 4;
      std::uint8_t* o = &img.data[(std::size_t(y) * bm.width + x) * 4];
      o[0] = p[2];  // FreeType's colour bitmaps are premultiplied BGRA
      o[1] = p[1];
      o[2] = p[0];
      o[3] = p[3];
    }
  }
  if (scale != 1 && bm.width > 0 && bm.rows > 0) {
    const auto dw = std::max<std::uint32_t>(1, std::uint32_t(std::lround(bm.width * scale)));
    const auto dh = std::max<std::uint32_t>(1, std::uint32_t(std::lround(bm.rows * scale)));
    img.data = resize_rgba(img.data, bm.width, bm.rows, dw, dh);
    img.width = dw;
    img.height = dh;
    img.left = int(std::lround(slot->bitmap_left * scale));
    img.top = int(std::lround(slot->bitmap_top * scale));
  }
  return img;
}

}  // namespace platform::fontdb
