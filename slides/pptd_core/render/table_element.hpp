#pragma once
// The table element kind: layout, then the grid drawn into the element layer.

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render {

void draw_table_element(Canvas& page, const YamlValue& element, RenderContext& context);

}  // namespace pptd::render
