#pragma once
// What every chart renderer is handed: the chart layer, the run's context, the element
// and the transform from chart space (the element box, points) to layer pixels.

#include <optional>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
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

// The chart's box and its `data`, once its background is drawn.
struct ChartStart {
  float w = 0, h = 0;
  ChartData data;
};
// How a chart read from `data` starts: nothing without a box; else the background,
// then `data`, or `no_data` logged under `target` and nothing more.
std::optional<ChartStart> start_chart(const ChartCall& call, std::string_view target, std::string_view no_data);
// A chart drawn from its `series` (each over the element's defaults): the start, the
// series, and the chart's font and title. `incomplete` is logged under `target`, and
// nothing more drawn, when the data or the series are empty.
struct SeriesChartStart : ChartStart {
  std::vector<YamlValue> series;
  ChartFontFamily family;
  std::optional<ChartTitle> title;
};
std::optional<SeriesChartStart> start_series_chart(const ChartCall& call, std::string_view target,
                                                   std::string_view no_data, std::string_view incomplete);
// How every chart ends: the title across the top, then the border.
void finish_chart(const ChartCall& call, const std::optional<ChartTitle>& title, const ChartFontFamily& family,
                  float w, float h);

}  // namespace pptd::render::chart
