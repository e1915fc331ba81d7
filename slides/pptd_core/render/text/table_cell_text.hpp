#pragma once
// Text of table cells: each cell's text laid out like a text element's (at
// the cell's width less its 7.2-unit insets) and drawn into a layer of the
// cell's size, placed upright on the table layer.

#include <optional>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/table_layout.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

using CellTexts = std::vector<std::optional<std::vector<TextGroup>>>;

// The cell's mapping with the theme text style its `textStyle` names under it.
YamlValue resolve_cell_text_style(const YamlValue& cell, const YamlValue* theme);

// One entry per cell of `table.cells`.
CellTexts layout_cell_texts(RenderContext& context, const PreparedTable& table);
// The laid-out text of cell `k` of `table.cells`; none when it draws no text.
std::optional<std::vector<TextGroup>> layout_cell_text(RenderContext& context, const PreparedTable& table,
                                                        std::size_t k);

// Lays out and draws each cell's text in turn. `to_layer` maps table layout units to
// layer pixels (the element transform).
void draw_cell_texts(Canvas& layer, RenderContext& context, const PreparedTable& table, const Transform& to_layer);

}  // namespace pptd::render
