#pragma once
// Text of table cells: each cell's text laid out like a text element's (at
// the cell's width less its insets) and drawn into a layer of the cell's
// size, placed upright on the table layer.

#include <limits>
#include <optional>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/table_layout.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

using CellTexts = std::vector<std::optional<std::vector<TextGroup>>>;

// A cell's margins in layout units: its `padding` [top, right, bottom, left],
// else 3.6 above and below and 7.2 at the sides.
struct CellInsets {
  float top = 3.6f, right = 7.2f, bottom = 3.6f, left = 7.2f;
};
CellInsets cell_insets(const YamlValue& cell_content);

// Rows grow to hold their cells' text with its margins, as a row's height is
// only its least; the table grows with them. A cell spanning rows grows the
// last of them. Only rows that start above `visible_bottom` (layout units below the
// table's top), and the rows their cells span, are fitted; those after keep their least
// height, their text not laid out.
void fit_rows_to_text(RenderContext& context, PreparedTable& table,
                      float visible_bottom = std::numeric_limits<float>::infinity());

// The cell's mapping with the theme text style its `textStyle` names under it.
YamlValue resolve_cell_text_style(const YamlValue& cell, const YamlValue* theme);

// One entry per cell of `table.cells`.
CellTexts layout_cell_texts(RenderContext& context, const PreparedTable& table);
// The laid-out text of cell `k` of `table.cells`; none when it draws no text.
// `width_over`: the width to lay it out at instead of the cell's inner width.
std::optional<std::vector<TextGroup>> layout_cell_text(RenderContext& context, const PreparedTable& table,
                                                        std::size_t k, std::optional<float> width_over = std::nullopt);

// Lays out and draws each cell's text in turn. `to_layer` maps table layout units to
// layer pixels (the element transform).
void draw_cell_texts(Canvas& layer, RenderContext& context, const PreparedTable& table, const Transform& to_layer);

}  // namespace pptd::render
