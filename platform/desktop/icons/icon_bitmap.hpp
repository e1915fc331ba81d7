#pragma once
// A square RGBA bitmap that images are drawn into, scaled, source over: what icons are
// rendered on. Rectangles have their origin at the bottom-left corner, y growing upwards.

#include <memory>
#include <optional>

#include "platform/desktop/ax_types.hpp"
#include "platform/desktop/icon_service.hpp"

namespace platform::desktop::icons {

enum class Interpolation { standard, high };

class IconBitmap {
 public:
  // A transparent bitmap of n by n pixels; nullopt when n is not in 1 ... 4096.
  static std::optional<IconBitmap> make(int n);
  IconBitmap(IconBitmap&&) noexcept;
  IconBitmap& operator=(IconBitmap&&) noexcept;
  ~IconBitmap();

  int size() const;
  // Draws the whole image into rect; a rect without area draws nothing.
  void draw(const RgbaImage& image, const Rect& rect, Interpolation interpolation = Interpolation::standard);
  RgbaImage image() const;

 private:
  struct Surface;
  explicit IconBitmap(std::unique_ptr<Surface> s);
  std::unique_ptr<Surface> s_;
};

}  // namespace platform::desktop::icons
