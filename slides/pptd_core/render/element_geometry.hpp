#pragma once
// Where an element sits: its box, rotation and flip turned into the transform from
// element-local points to pixels, and the pixel rectangle its layer must cover.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/transform.hpp"

namespace pptd::render {

struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Bounds&) const = default;
};

struct ImageCrop {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ImageCrop&) const = default;
};

struct PixelRect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// How far an element's drawing reaches around its box, in element-local points.
struct GeometryExtent {
  float left = 0, top = 0, right = 0, bottom = 0;
};

Bounds read_bounds(const YamlValue& element);
std::vector<double> collect_numbers(const std::vector<YamlValue>& items);
std::optional<ImageCrop> read_image_crop(const YamlValue& mapping);
// (horizontal, vertical).
std::pair<bool, bool> read_flip(const YamlValue& element);
bool has_rotation_or_flip(const YamlValue& element);

Transform element_transform(const YamlValue& element, const Transform& base, float scale, float tx, float ty);
PixelRect element_visual_bounds(const YamlValue& element, const std::optional<GeometryExtent>& extent, float scale);
// Pixels the visual bounds add around the transformed box: border, shadow blur and offset.
float element_bounds_margin(const YamlValue& element, float scale);
// The part of `full` (the element's visual bounds) a layer needs on a page of
// `page_width` × `page_height` pixels: the page grown by the element's margin.
PixelRect element_layer_on_page(const YamlValue& element, const PixelRect& full, std::uint32_t page_width,
                                std::uint32_t page_height, float scale);
// The lowest element-local y (points below the box's top) a point of that part can have;
// infinite when the element's transform cannot be inverted.
float element_visible_bottom(const YamlValue& element, std::uint32_t page_width, std::uint32_t page_height,
                             float scale);
// The part of `r` inside [x0, x1) × [y0, y1); empty (zero size) when they do not meet.
PixelRect clip_pixel_rect(const PixelRect& r, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

}  // namespace pptd::render
