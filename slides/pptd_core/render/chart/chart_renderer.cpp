#include "pptd_core/render/chart/chart_renderer.hpp"

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

std::optional<ChartStart> start_chart(const ChartCall& call, std::string_view target, std::string_view no_data) {
  auto box = chart_box(call.element);
  if (!box) return std::nullopt;
  const auto [w, h] = *box;
  draw_chart_background(call.layer, call.context, call.element, call.to_layer, w, h);
  auto data = read_chart_data(call.element);
  if (!data) {
    log_warn(target, no_data);
    return std::nullopt;
  }
  return ChartStart{w, h, std::move(*data)};
}

std::optional<SeriesChartStart> start_series_chart(const ChartCall& call, std::string_view target,
                                                   std::string_view no_data, std::string_view incomplete) {
  auto start = start_chart(call, target, no_data);
  if (!start) return std::nullopt;
  SeriesChartStart out{std::move(*start), {}, {}, {}};
  if (const auto* items = yaml_get_seq(call.element, "series")) out.series = series_with_defaults(*items, call.element);
  if (out.data.cols.empty() || out.data.rows.empty() || out.series.empty()) {
    log_warn(target, incomplete);
    return std::nullopt;
  }
  out.family = read_chart_font_family(call.element);
  out.title = read_chart_title(call.element, call.context.theme);
  return out;
}

void finish_chart(const ChartCall& call, const std::optional<ChartTitle>& title, const ChartFontFamily& family,
                  float w, float h) {
  if (title) {
    call.text.draw(call.layer, call.to_layer, title->text, {family, title->color, title->font_size, true},
                   HAlign::Center, VAlign::Top, w / 2, 13);
  }
  draw_chart_border(call.layer, call.element, call.context.theme, call.to_layer, w, h);
}

}  // namespace pptd::render::chart
