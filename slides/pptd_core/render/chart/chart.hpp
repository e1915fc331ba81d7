#pragma once
// Chart elements: a transparent layer of their own, one renderer chosen by the series
// types, then the element's opacity and shadow when the layer is composited.

#include <cstdint>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/chart/chart_renderer.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render::chart {

void draw_chart(Canvas& page, const YamlValue& element, RenderContext& context);
// The same with another text engine (tests, and the renderer's engine once plugged in).
void draw_chart(Canvas& page, const YamlValue& element, RenderContext& context, ChartTextEngine& engine);

// The renderer into an existing layer: warnings, dispatch, content.
void draw_chart_content(const ChartCall& call);

// The element kind's entry for `element_kind_drawer`.
const KindDrawer& chart_kind_drawer();

}  // namespace pptd::render::chart
