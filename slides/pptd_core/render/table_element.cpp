#include "pptd_core/render/table_element.hpp"

#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/table_drawing.hpp"
#include "pptd_core/render/table_layout.hpp"
#include "pptd_core/render/text/table_cell_text.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {

void draw_table_element(Canvas& page, const YamlValue& element, RenderContext& context) {
  const Bounds b = read_bounds(element);
  const float w = static_cast<float>(b.width);
  const float h = static_cast<float>(b.height);
  if (!(w > 0) || !(h > 0)) return;
  const YamlValue* style = find_table_style(element, context.theme);
  std::optional<PreparedTable> table = prepare_table(element, w, h, style);
  if (!table) return;
  // Rows below what can show keep their least height: their text only moves what
  // comes after them, so it is never laid out.
  fit_rows_to_text(context, *table, element_visible_bottom(element, page.width(), page.height(), context.scale));
  if (has_rotation_or_flip(element)) log_warn(kTargetTable, "table 旋转/翻转暂未支持，按无旋转渲染");
  const GeometryExtent extent{0, 0, w, table->row_edges.back()};
  draw_in_element_layer(page, element, context, extent, [&](Canvas& layer, const Transform& to_layer) {
    draw_table_grid(layer, element, *table, context.theme, to_layer, context.scale,
                    [&](const std::string& src) { return load_image_cached(context, src); });
    draw_cell_texts(layer, context, *table, to_layer);
  });
}

}  // namespace pptd::render
