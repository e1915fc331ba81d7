#pragma once
// What the converter takes from the theme part: colours, Latin fonts, the
// solid fills and line styles of the format scheme, and the shape default.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/convert/colors.hpp"

namespace pptd::convert {

struct ThemeFonts {
  std::optional<std::string> major_latin;
  std::optional<std::string> minor_latin;
};

struct ThemeLineStyle {
  std::string dash = "solid";
  std::optional<std::string> color;
  double width = 1;
};

struct ThemeFormats {
  // One per entry of the fill style list, in its order: the colour of a solid fill,
  // none for any other; the entries themselves for the fills that are not solid.
  std::vector<std::optional<std::string>> fill_styles;
  std::vector<XmlNode> fill_style_nodes;
  std::vector<std::optional<ThemeLineStyle>> line_styles;   // none for an ln with noFill
};

ThemeColors read_color_scheme(std::string_view theme_text);
ThemeFonts read_font_scheme(const XmlNode* root);
ThemeFormats read_format_scheme(const XmlNode* root, const ThemeColors& colors);
const XmlNode* find_shape_defaults(const XmlNode& root);

}  // namespace pptd::convert
