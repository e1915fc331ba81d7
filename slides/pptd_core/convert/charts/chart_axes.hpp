#pragma once
// Which axes of a chart part become xAxis and yAxis, their conversion, the
// right-side value axis and the legend.

#include <optional>
#include <string_view>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::charts {

struct ChartAxes {
  const XmlNode* x = nullptr;
  const XmlNode* y = nullptr;
  const XmlNode* right = nullptr;  // may be the same element as y
};

// The val of the second axId child of a chart-type element: its value axis.
std::optional<double> read_value_axis_id(const XmlNode& chart_type);
ChartAxes select_chart_axes(const XmlNode& plot_area, const XmlNode& lead, std::string_view chart_kind,
                            bool horizontal);
std::optional<YamlValue> convert_axis(const XmlNode* axis, const ThemeColors& colors);
// A line mapping (with arrow when an end has a head), false for noFill, or none.
std::optional<YamlValue> convert_axis_line(const std::vector<XmlNode>& sp_pr_children, const ThemeColors& colors);
std::optional<double> read_right_axis_id(const XmlNode& plot_area);
// The legend mapping, or false when the chart has none.
YamlValue convert_legend(const XmlNode& chart, const ThemeColors& colors);

}  // namespace pptd::convert::charts
