#pragma once
// The non-data pieces of a chart part: fills, outlines, text sizes and
// colours, titles and data labels, as the values a chart element carries.

#include <optional>
#include <string>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::charts {

// A flag element (smooth, delete, showVal ...) is on when its val is missing
// or is "true", "on" or "1"; a missing element is off.
bool chart_flag_on(const XmlNode* flag);

// Solid or gradient fill mapping; none for noFill or no usable fill.
std::optional<YamlValue> convert_chart_fill(const XmlNode& element, const ThemeColors& colors);
// A colour text for a solid fill, the gradient mapping otherwise.
std::optional<YamlValue> series_fill_value(const XmlNode& sp_pr, const ThemeColors& colors);
// style, width, color of the first ln among the children of an spPr.
std::optional<YamlValue> convert_chart_line(const std::vector<XmlNode>& sp_pr_children, const ThemeColors& colors);
// color and fontSize of the first rPr (else defRPr) below the element.
std::optional<YamlValue> read_chart_text_style(const XmlNode& element, const ThemeColors& colors);
std::optional<std::string> read_latin_typeface(const XmlNode& element);
// The first title below the element: its text, or text plus style keys.
std::optional<YamlValue> convert_chart_title(const XmlNode& element, const ThemeColors& colors);
// The first dLbls below the element; an empty mapping when it says nothing.
std::optional<YamlValue> convert_data_labels(const XmlNode& element, const ThemeColors& colors);

}  // namespace pptd::convert::charts
