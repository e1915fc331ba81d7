#pragma once
// Pixels and images. A `Bitmap` is premultiplied RGBA, 8 bits per component, rows packed.
// An `Image` has a size in points and draws at any scale; a template image is drawn as a
// mask in the tint colour of the view showing it (only its alpha counts).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"

namespace platform::overlay {

struct Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // premultiplied, width * height * 4

  Bitmap() = default;
  Bitmap(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t(w) * h * 4, 0) {}
  bool empty() const { return width == 0 || height == 0; }
  // The pixel at (x, y), y counted from the top row, un-premultiplied.
  Rgba pixel(std::uint32_t x, std::uint32_t y) const;
  base::Result<void> writePng(const std::filesystem::path& path) const;
};

class Image {
 public:
  // Decodes an SVG document drawn into `size` points. Absent when it does not decode.
  static std::optional<Image> fromSvg(std::string_view svg, Size size);
  // Pixels shown at `size` points (a bitmap twice as large as `size` is a 2x image).
  static Image fromBitmap(Bitmap bitmap, Size size);

  Size size() const { return size_; }
  bool isTemplate() const { return template_; }
  void setTemplate(bool value) { template_ = value; }
  // The picture at width x height pixels.
  Bitmap rasterize(std::uint32_t width, std::uint32_t height) const;

 private:
  struct Source;
  Image(std::shared_ptr<const Source> source, Size size) : source_(std::move(source)), size_(size) {}
  std::shared_ptr<const Source> source_;
  Size size_{};
  bool template_ = false;
};

}  // namespace platform::overlay
