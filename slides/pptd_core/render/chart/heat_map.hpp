#pragma once
// Heat-map charts: the distinct texts of two columns as the columns and rows of a grid,
// one cell per data row coloured through the series' colour scale, category axes at
// the bottom and the left, a colour bar beside the grid.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/chart/axis.hpp"
#include "pptd_core/render/chart/chart_renderer.hpp"

namespace pptd::render::chart {

inline constexpr std::string_view kTargetHeatmap = "pptd_core::render::chart::heatmap";

struct HeatCell {
  std::size_t x = 0, y = 0;
  double value = 0;
};

std::optional<std::size_t> find_column(const std::vector<std::string>& cols, std::string_view name);
// A mapping, or the first item of a list when that is a mapping.
const YamlValue* axis_options_value(const YamlValue* value);
// Labels to skip between drawn ones so the widest (× 1.3, at least 7) fits its share
// of `length`.
std::size_t heatmap_label_interval(const AxisOptions& axis, ChartText& text, const ChartFontFamily& family,
                                   float length);
// The label colour on a cell: dark on light cells, light on dark ones.
Color heatmap_label_color(const Color& cell);

void draw_heatmap_chart(const ChartCall& call);

}  // namespace pptd::render::chart
