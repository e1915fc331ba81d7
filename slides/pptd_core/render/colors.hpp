#pragma once
// Colour texts of a page: "#RRGGBB", "#RRGGBBAA" and "$name" references to the
// theme's `colors`, followed through at most five lookups.

#include <optional>
#include <string_view>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/color.hpp"

namespace pptd::render {

std::optional<Color> parse_color(std::string_view text, const YamlValue* theme);

}  // namespace pptd::render
