#pragma once
// Placing an image in a target box: the fit rule ("contain", "cover", anything else
// stretches), the crop, and drawing the placed image into a pixmap of the box's size.
// Pixels cropped away never show, also in the margins "contain" leaves: with a crop
// the crop rectangle (to the nearest whole source pixel) is placed as the whole image.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/pixmap.hpp"

namespace pptd::render {

// A picture repeated over the box: tiles of its own size (at 96 pixels an inch)
// times the scale, the first at the aligned corner moved by the offset (points);
// a flip mirrors every other tile across ("x", "y" or "xy").
struct ImageTile {
  float scale_x = 1, scale_y = 1;
  float offset_x = 0, offset_y = 0;
  std::string align = "tl";
  std::string flip = "none";
};

struct ImagePlacement {
  float sx = 1, sy = 1, ox = 0, oy = 0;  // image pixel (px, py) lands at (sx·px + ox, sy·py + oy)
};

// None when the crop leaves nothing visible.
std::optional<ImagePlacement> compute_image_fit(std::string_view fit, const std::optional<ImageCrop>& crop,
                                                float image_width, float image_height, float target_width,
                                                float target_height);

// A transparent max(W,1) × max(H,1) pixmap with the image drawn through the placement
// (bilinear); none when the width reaches 2^29 or the pixmap cannot be made.
std::optional<Pixmap> draw_image_transformed(const Pixmap& image, std::string_view fit,
                                             const std::optional<ImageCrop>& crop, std::uint32_t width,
                                             std::uint32_t height, float opacity);

// The same result, served by one resize (Lanczos3 when enlarging on both axes, else a
// triangle filter) and a whole-pixel copy when the placement's offsets are whole.
std::optional<Pixmap> resample_image(const Pixmap& image, std::string_view fit, const std::optional<ImageCrop>& crop,
                                     std::uint32_t width, std::uint32_t height, float opacity);

// A width × height pixmap covered with tiles of the image (its crop applied), at
// px_per_pt pixels a point; none when a tile or the pixmap cannot be made.
std::optional<Pixmap> tile_image(const Pixmap& image, const ImageTile& tile, const std::optional<ImageCrop>& crop,
                                 std::uint32_t width, std::uint32_t height, float px_per_pt, float opacity);

enum class ResizeFilter { Triangle, Lanczos3 };
std::optional<Pixmap> resize_pixmap(const Pixmap& source, std::uint32_t width, std::uint32_t height,
                                    ResizeFilter filter);

}  // namespace pptd::render
