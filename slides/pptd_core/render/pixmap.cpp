#include "pptd_core/render/pixmap.hpp"

#include <algorithm>
#include <new>

#include <unistd.h>

namespace pptd::render {

bool pixel_area_allowed(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel) {
  const std::uint64_t area = std::uint64_t(width) * height;
  if (area > kMaxPixmapPixels) return false;
  static const std::uint64_t memory = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? std::uint64_t(pages) * std::uint64_t(page) : 0;
  }();
  return memory == 0 || area * bytes_per_pixel <= memory / 4;
}

std::optional<Pixmap> Pixmap::make(std::uint32_t width, std::uint32_t height, bool zeroed) {
  if (width == 0 || height == 0 || width >= kMaxPixmapWidth || width > kMaxPixmapSide || height > kMaxPixmapSide ||
      !pixel_area_allowed(width, height, 4))
    return std::nullopt;
  Pixmap p(width, height);
  try {
    if (zeroed)
      p.words_.assign(std::size_t(width) * height, 0);
    else
      p.words_.resize(std::size_t(width) * height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return p;
}

std::optional<Pixmap> Pixmap::create(std::uint32_t width, std::uint32_t height) { return make(width, height, true); }

std::optional<Pixmap> Pixmap::create_for_overwrite(std::uint32_t width, std::uint32_t height) {
  return make(width, height, false);
}

std::optional<Pixmap> Pixmap::from_rgba(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint8_t>& rgba) {
  if (rgba.size() != std::size_t(width) * height * 4) return std::nullopt;
  auto p = create_for_overwrite(width, height);
  if (!p) return std::nullopt;
  for (std::size_t i = 0; i < p->words_.size(); ++i) {
    p->words_[i] = pack_pixel({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]});
  }
  return p;
}

void Pixmap::fill(Rgba8 p) { std::fill(words_.begin(), words_.end(), pack_pixel(p)); }

std::vector<std::uint8_t> Pixmap::rgba_bytes() const {
  std::vector<std::uint8_t> out(words_.size() * 4);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const Rgba8 p = unpack_pixel(words_[i]);
    out[4 * i] = p.r, out[4 * i + 1] = p.g, out[4 * i + 2] = p.b, out[4 * i + 3] = p.a;
  }
  return out;
}

void Pixmap::apply_mask(const Mask& mask) {
  if (mask.width() != width_ || mask.height() != height_) return;
  auto mul = [](std::uint32_t c, std::uint32_t m) { return (c * m + 127) / 255; };
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const std::uint32_t m = mask.data()[i];
    if (m == 255) continue;
    const Rgba8 p = unpack_pixel(words_[i]);
    words_[i] = pack_pixel({std::uint8_t(mul(p.r, m)), std::uint8_t(mul(p.g, m)), std::uint8_t(mul(p.b, m)),
                            std::uint8_t(mul(p.a, m))});
  }
}

std::optional<Mask> Mask::create(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxPixmapSide || height > kMaxPixmapSide ||
      !pixel_area_allowed(width, height, 1))
    return std::nullopt;
  Mask m(width, height);
  try {
    m.data_.assign(std::size_t(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return m;
}

}  // namespace pptd::render
