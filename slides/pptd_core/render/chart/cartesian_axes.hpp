#pragma once
// The axes of a cartesian chart: how many, of which kind, their categories and value
// ranges, and their grid lines, lines, labels and titles.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pptd_core/render/chart/cartesian_series.hpp"

namespace pptd::render::chart {

// `encode.x` (or `encode.y`) of the first series bound to the axis.
std::optional<std::string> axis_encode_column(const std::vector<YamlValue>& series, bool y_axis, std::size_t index);
bool axis_is_value(const std::vector<std::string>& cols, const std::vector<const YamlValue*>& rows,
                   const YamlValue* axis, const std::optional<std::string>& column, bool y_axis);
// One text per row (all rows) for a category axis with a matching column.
std::vector<std::string> category_labels(const std::vector<std::string>& cols,
                                         const std::vector<const YamlValue*>& rows, bool is_value,
                                         const std::optional<std::string>& column);
// The element's `xAxis` / `yAxis` entry for axis i.
const YamlValue* axis_mapping(const YamlValue& element, bool y_axis, std::size_t index);

CartesianAxes discover_axes(const YamlValue& element, const ChartData& data, const std::vector<YamlValue>& series,
                            const YamlValue* theme);

// The smallest and largest value bound to an axis (of the positive ones only, for
// a log scale); (0, 1) when there is none.
std::pair<double, double> series_value_extent(const std::vector<CartesianSeries>& series, const StackTable& sums,
                                              const CartesianAxes& axes, bool y_axis, std::size_t index,
                                              bool positive_only = false);
// Range and ticks of every value axis.
void scale_value_axes(CartesianAxes& axes, const std::vector<CartesianSeries>& series, const StackTable& sums);
// Sets min, max and ticks.
void apply_nice_value_scale(AxisOptions& axis, bool bar, double lo, double hi);

// Labels to leave out between two drawn ones.
std::size_t category_label_interval(const AxisOptions& axis, ChartText& text, const ChartFontFamily& family,
                                    float plot_width, float plot_height);

void draw_grid_lines(const CartesianFrame& frame);
void draw_cartesian_axes(const CartesianFrame& frame);

}  // namespace pptd::render::chart
