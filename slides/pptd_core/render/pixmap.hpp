#pragma once
// Pixmaps of premultiplied 8-bit RGBA pixels and 8-bit coverage masks.
//
// A pixel is held as one 32-bit word, alpha in the top byte, then red, green, blue
// (the rasteriser's native layout), so drawing needs no conversion; readers and
// writers of bytes get RGBA order through `pixel`, `rgba_bytes` and `from_rgba`.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pptd::render {

// Premultiplied RGBA bytes of one pixel.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba8&) const = default;
};

inline std::uint32_t pack_pixel(Rgba8 p) {
  return (std::uint32_t(p.a) << 24) | (std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b;
}
inline Rgba8 unpack_pixel(std::uint32_t w) {
  return {std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w), std::uint8_t(w >> 24)};
}

// Pixmaps this wide or wider are never made.
inline constexpr std::uint32_t kMaxPixmapWidth = 536'870'912;  // 2^29
// The rasteriser draws into surfaces of at most this many pixels per side.
inline constexpr std::uint32_t kMaxPixmapSide = 32'767;
// Nor are pixmaps or masks of more pixels than this made (1 GiB of pixels), or of more
// than a quarter of the machine's memory: zeroing them would exhaust memory before
// any allocation could fail.
inline constexpr std::uint64_t kMaxPixmapPixels = 1ull << 28;
// Whether a pixel buffer of this area and bytes per pixel may be allocated.
bool pixel_area_allowed(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel);

class Pixmap {
 public:
  // A transparent pixmap; none for a zero side, a side beyond the limits, or memory
  // that cannot be had.
  static std::optional<Pixmap> create(std::uint32_t width, std::uint32_t height);
  // The same with pixels left unset, for callers that write every pixel before any is
  // read (a page filled with its ground, a decoded picture): no pass over memory that
  // is about to be overwritten.
  static std::optional<Pixmap> create_for_overwrite(std::uint32_t width, std::uint32_t height);
  // From premultiplied RGBA bytes, width × height × 4 of them.
  static std::optional<Pixmap> from_rgba(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint8_t>& rgba);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  Rgba8 pixel(std::uint32_t x, std::uint32_t y) const { return unpack_pixel(words_[std::size_t(y) * width_ + x]); }
  void set_pixel(std::uint32_t x, std::uint32_t y, Rgba8 p) { words_[std::size_t(y) * width_ + x] = pack_pixel(p); }
  void fill(Rgba8 p);

  std::uint32_t* words() { return words_.data(); }
  const std::uint32_t* words() const { return words_.data(); }
  std::vector<std::uint8_t> rgba_bytes() const;

  // Multiplies every pixel by the mask's coverage (same size required).
  void apply_mask(const class Mask& mask);

 private:
  // Leaves elements default-initialised (unset) on resize, where std::allocator zeroes them.
  template <class T>
  struct UnsetAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      if constexpr (sizeof...(Args) == 0)
        ::new (static_cast<void*>(p)) U;
      else
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  Pixmap(std::uint32_t w, std::uint32_t h) : width_(w), height_(h) {}
  static std::optional<Pixmap> make(std::uint32_t width, std::uint32_t height, bool zeroed);
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> words_;
};

// 8-bit coverage, one byte per pixel, rows top to bottom.
class Mask {
 public:
  static std::optional<Mask> create(std::uint32_t width, std::uint32_t height);
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return data_[std::size_t(y) * width_ + x]; }
  std::vector<std::uint8_t>& data() { return data_; }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  Mask(std::uint32_t w, std::uint32_t h) : width_(w), height_(h) {}
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> data_;
};

}  // namespace pptd::render
