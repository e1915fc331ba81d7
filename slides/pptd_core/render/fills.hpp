#pragma once
// Fill mappings: solid colours and gradients become paints laid out over a box whose
// top-left corner is the origin; image fills are read into `ImageFill`.

#include <optional>
#include <string>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/image_fit.hpp"
#include "pptd_core/render/paint.hpp"

namespace pptd::render {

struct ImageFill {
  std::string src;
  std::string fit;
  std::optional<ImageCrop> crop;
  float opacity = 1;
  std::optional<ImageTile> tile;  // `fit` mode "tile"
};

// `element_radius` fits a radial gradient to 0.3 × the shorter side (shape and icon
// fills) instead of half the box diagonal.
std::optional<Paint> parse_fill_paint(const YamlValue& fill, const YamlValue* theme, bool element_radius, float width,
                                      float height);
std::optional<ImageFill> read_image_fill(const YamlValue& fill);
// The `stops` of a gradient fill; none when missing, not a list, empty, or when
// any stop is not a mapping or has no colour that parses.
std::optional<std::vector<GradientStop>> read_gradient_stops(const YamlValue& fill, const YamlValue* theme);
std::optional<std::string> read_image_fit(const YamlValue& fill);

}  // namespace pptd::render
