#include "pptd_core/render/chart/chart.hpp"

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/cartesian.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/chart_text_engine.hpp"
#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/heat_map.hpp"
#include "pptd_core/render/chart/pie.hpp"
#include "pptd_core/render/chart/radar.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

void draw_chart_content(const ChartCall& call) {
  const std::vector<std::string> types = series_type_list(yaml_lookup(call.element, "series"));
  if (types.empty()) {
    log_warn(kTargetChart, "chart 缺少 series，跳过");
    return;
  }
  const auto kind = dispatch_chart_kind(types);
  if (!kind) {
    log_warn(kTargetChart, "chart 类型 " + format_type_list(types) + " 暂未实现，跳过");
    return;
  }
  switch (*kind) {
    case ChartKind::Cartesian: return draw_cartesian_chart(call);
    case ChartKind::Pie: return draw_pie_chart(call);
    case ChartKind::Radar: return draw_radar_chart(call);
    case ChartKind::Heatmap: return draw_heatmap_chart(call);
    case ChartKind::Graph: return draw_graph_chart(call);
  }
}

void draw_chart(Canvas& page, const YamlValue& element, RenderContext& context, ChartTextEngine& engine) {
  ChartText text(context, engine);
  draw_in_element_layer(page, element, context, std::nullopt, [&](Canvas& layer, const Transform& to_layer) {
    draw_chart_content({layer, context, element, to_layer, text});
  });
}

void draw_chart(Canvas& page, const YamlValue& element, RenderContext& context) {
  RendererChartTextEngine engine(context);
  draw_chart(page, element, context, engine);
}

const KindDrawer& chart_kind_drawer() {
  static const KindDrawer drawer = [](Canvas& page, const YamlValue& element, RenderContext& context) {
    draw_chart(page, element, context);
  };
  return drawer;
}

}  // namespace pptd::render::chart
