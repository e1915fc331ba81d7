#pragma once
// What a table style (a tblStyle of the deck's tableStyles part, or a standard
// one) gives one cell, by the parts the table's flags switch on: the whole
// table, banded rows and columns, first and last rows and columns, corners.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "pptd_core/convert/richtext/run_styles.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::richtext {

// The tblStyle of an id with its colours resolved for the part at hand; none
// for an id neither the deck nor the standard styles define.
using TableStyleLookup = std::function<const XmlNode*(std::string_view style_id)>;

struct TableStyleFlags {
  bool first_row = false, last_row = false, first_col = false, last_col = false, band_row = false,
       band_col = false;
};
TableStyleFlags read_table_style_flags(const XmlNode* table_properties);

// Where a cell stands: its first row and column, its spans, the grid's size.
struct CellPlace {
  std::size_t row = 0, col = 0, row_span = 1, col_span = 1, rows = 1, cols = 1;
};

struct StyledCell {
  TextRunStyle text;  // colour, bold, italic, font
  // The fill: absent when the style says none, a fill mapping otherwise.
  std::optional<YamlValue> fill;
  // Top, right, bottom, left: absent when no part says; null for no line.
  std::array<std::optional<YamlValue>, 4> sides;
};

// `fill_styles`: the theme's fill style list, which fill references index.
StyledCell style_table_cell(const XmlNode& style, const TableStyleFlags& flags, const CellPlace& place,
                            const ThemeColors& colors, const ThemeFonts& fonts, const ThemeFormats& formats,
                            const XmlNode* fill_styles = nullptr);

// A line element (ln) as a border side: null for no line.
YamlValue table_border_side(const XmlNode& line, const ThemeColors& colors);

}  // namespace pptd::convert::richtext
