#pragma once
// Colour arguments of colour commands: model forms, hexadecimal forms, names.

#include <optional>
#include <string_view>

#include "morvel-types/color.hpp"

namespace morvel {

// "[model]values", then hexadecimal, then a colour name.
std::optional<Color> parse_color_spec(std::string_view text);
// A colour name, then hexadecimal.
std::optional<Color> resolve_color(std::string_view text);
// "#"? followed by 3, 4, 6 or 8 hexadecimal digits.
std::optional<Color> parse_hex_color(std::string_view text);

}  // namespace morvel
