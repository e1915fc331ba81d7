#pragma once
// Heat-map colours: evenly spread colour stops over a value range, the side of the
// colour bar, and the bar itself (a small rounded rectangle filled with the gradient).

#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/color.hpp"

namespace pptd::render::chart {

struct ColorScale {
  std::vector<Color> stops;  // first at min, last at max
  double min = 0, max = 1;
};

enum class ColorbarSide { None, Right, Top, Left, Bottom };

// Painted for values outside the range.
inline constexpr Color kOutOfScaleColor{207 / 255.0f, 210 / 255.0f, 215 / 255.0f, 1};

ColorScale read_color_scale(const YamlValue& series, const std::vector<double>& values, const YamlValue* theme);
Color scale_color(const ColorScale& scale, double value);
// A `colorbar` mapping without a known `position` puts the bar on the right.
ColorbarSide colorbar_side(const YamlValue& series);

struct ColorbarBox {
  float x = 0, y = 0, width = 0, height = 0;
};
ColorbarBox colorbar_box(ColorbarSide side, float width, float height);
void draw_colorbar(Canvas& layer, const Transform& to_layer, ColorbarSide side, const std::vector<Color>& stops,
                   float width, float height);

}  // namespace pptd::render::chart
