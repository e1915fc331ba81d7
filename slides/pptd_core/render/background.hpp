#pragma once
// The page background: a solid or gradient fill laid out in pixels over the whole
// page, or an image fitted to it (default "cover").

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render {

void draw_page_background(Canvas& page, const YamlValue& page_mapping, RenderContext& context);

// When the background is a picture that covers the whole page opaquely, copies it
// into the page and says so: the page needs neither its white ground nor the
// background pass (the pixels are the same). Otherwise leaves the page alone.
bool copy_opaque_background(Pixmap& page, const YamlValue& page_mapping, RenderContext& context);

}  // namespace pptd::render
