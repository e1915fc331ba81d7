#pragma once
// Paths drawn around or across a body (\phase, \angl, \cancel and kin,
// \sout), underlines of styled groups, the simple brace outline and the
// style attribute of \htmlStyle.

#include <optional>
#include <string_view>
#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

LayoutBox layout_phase(const ParseNode& body, const LayoutOptions& options);
LayoutBox layout_angl(const ParseNode& body, const LayoutOptions& options);
LayoutBox layout_cancel(std::string_view name, const ParseNode& body, const LayoutOptions& options);
// The body underlined 2.5 rule thicknesses below its depth.
LayoutBox layout_underline(LayoutBox body, MathStyle style, Color color);
// The simple stroked brace outline of width x (seven commands).
std::vector<PathCommand> brace_path(bool over, double x);

// Text styles of a style attribute.
struct HtmlStyle {
  std::optional<double> font_size;
  std::optional<Color> color;
  std::optional<Color> background;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};
HtmlStyle parse_style_attribute(std::string_view text);

}  // namespace morvel
