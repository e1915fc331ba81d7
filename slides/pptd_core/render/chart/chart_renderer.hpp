#pragma once
// What every chart renderer is handed: the chart layer, the run's context, the element
// and the transform from chart space (the element box, points) to layer pixels.

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/chart/chart_text.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render::chart {

struct ChartCall {
  Canvas& layer;
  RenderContext& context;
  const YamlValue& element;
  Transform to_layer;
  ChartText& text;
};

}  // namespace pptd::render::chart
