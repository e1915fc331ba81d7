#pragma once
// Outlines to border mappings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// "solid", "dot" or "dash" for a prstDash value; no value gives "solid".
std::string dash_style(const std::optional<std::string_view>& val);
std::optional<YamlValue> convert_line_border(const std::vector<XmlNode>& siblings, const ThemeColors& colors);

}  // namespace pptd::convert
