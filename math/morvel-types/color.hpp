#pragma once
// The layout's RGBA colour and the table of basic colour names.

#include <optional>
#include <string_view>

namespace morvel {

// Components from 0 to 1; opaque black is the engine's default.
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
  bool operator==(const Color&) const = default;
};

// The colour of a basic colour name, compared after full Unicode lower-casing
// and without trimming; nothing for any other text.
std::optional<Color> named_color(std::string_view name);

}  // namespace morvel
