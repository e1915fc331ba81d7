#pragma once
// The outer shadow effect to a shadow mapping.

#include <optional>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

std::optional<YamlValue> convert_outer_shadow(const XmlNode& element, const ThemeColors& colors);

}  // namespace pptd::convert
