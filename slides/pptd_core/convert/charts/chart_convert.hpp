#pragma once
// A chart part (its text, already normalised and with scheme colours
// rewritten) to one PPTD chart element.

#include <optional>
#include <string_view>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::charts {

// "bar", "line", "area", "pie" (pie and doughnut), "radar", "scatter" or
// "bubble" for the chart-type element names we convert; none for the rest.
std::optional<std::string_view> chart_series_type(std::string_view local_name);

// None when the part does not parse or holds no series we convert.
std::optional<YamlValue> convert_chart(std::string_view chart_text, const ThemeColors& colors);
// The same from the part's tree.
std::optional<YamlValue> convert_chart(const XmlNode& root, const ThemeColors& colors);

}  // namespace pptd::convert::charts
