#pragma once
// Table graphic frames to table elements: grid ratios, rows of cells with
// their text formatting, anchors, fills, borders and spans.

#include <array>
#include <optional>
#include <vector>

#include "pptd_core/convert/richtext/table_style_parts.hpp"
#include "pptd_core/convert/richtext/text_element.hpp"
#include "pptd_core/convert/shapes/shape_support.hpp"

namespace pptd::convert::richtext {

// One tc; none for a merged continuation, a cell without text body, or any
// other element. `lineless_style`: the table's style draws no lines, so a
// cell without lines of its own is written with an explicit "no border".
// `defaults`: what the cell's text inherits (the theme's fonts, the
// presentation's default text style); no placeholder or master sources.
// `styled`: what the table's style gives the cell; the cell's own formatting wins.
std::optional<YamlValue> convert_table_cell(const XmlNode& cell, const LinkTargets& links, const ThemeColors& colors,
                                           bool lineless_style = false, const TextInheritance& defaults = {},
                                           const StyledCell* styled = nullptr);

// The table styles a part's tables can name, and the theme's line styles they refer to.
struct TableStyles {
  const TableStyleLookup* lookup = nullptr;
  const ThemeFormats* formats = nullptr;
  const XmlNode* fill_styles = nullptr;  // the theme's fillStyleLst, which fill references index
};

// One graphicFrame whose box (x, y, width, height in points, groups already
// applied) the caller read; none when the frame holds no table with a grid
// or has no name.
std::optional<YamlValue> convert_table(const XmlNode& frame, const std::array<double, 4>& box,
                                       const LinkTargets& links, const ThemeColors& colors,
                                       const TextInheritance& defaults = {}, const TableStyles& styles = {});

// The table elements of a part's graphicFrame elements (document order),
// with their group chains; frames without a table give nothing.
std::vector<YamlValue> convert_tables(const std::vector<const XmlNode*>& frames, const LinkTargets& links,
                                      const ThemeColors& colors, const GroupTransformTable& groups,
                                      const TextInheritance& defaults = {}, const TableStyles& styles = {});

}  // namespace pptd::convert::richtext
