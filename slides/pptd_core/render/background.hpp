#pragma once
// The page background: a solid or gradient fill laid out in pixels over the whole
// page, or an image fitted to it (default "cover").

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render {

void draw_page_background(Canvas& page, const YamlValue& page_mapping, RenderContext& context);

}  // namespace pptd::render
