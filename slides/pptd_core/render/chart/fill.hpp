#pragma once
// Fills of series, slices, bars, markers and swatches: a colour, a linear gradient at
// an angle or a radial gradient, laid out over a box whose top-left is the origin.

#include <optional>
#include <variant>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/paint.hpp"

namespace pptd::render::chart {

struct ChartGradientStop {
  float position = 0;
  Color color;
  bool operator==(const ChartGradientStop&) const = default;
};

struct SolidFill {
  Color color;
  bool operator==(const SolidFill&) const = default;
};
struct LinearFill {
  std::vector<ChartGradientStop> stops;
  double angle = 0;  // degrees; 0 left to right, 90 top to bottom
  bool operator==(const LinearFill&) const = default;
};
struct RadialFill {
  std::vector<ChartGradientStop> stops;  // from the box centre outwards
  bool operator==(const RadialFill&) const = default;
};

using ChartFill = std::variant<SolidFill, LinearFill, RadialFill>;

// Never fails: the default colour stands in for anything unreadable.
ChartFill read_chart_fill(const YamlValue* value, const Color& default_color, const YamlValue* theme);
std::vector<ChartGradientStop> read_gradient_stops(const std::vector<YamlValue>& items, const YamlValue* theme);
ChartFill fade_chart_fill(const ChartFill& fill, float factor);
// Linear: end points from the angle over the box, unrounded. Radial: centred, radius
// half the shorter side. None without stops or when the gradient is degenerate.
std::optional<Paint> chart_fill_paint(const ChartFill& fill, float width, float height);

}  // namespace pptd::render::chart
