#include "pptd_core/render/chart/graph_chart.hpp"

#include <cmath>
#include <numbers>

#include "base/number.hpp"
#include "base/unicode_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/chart/sankey.hpp"
#include "pptd_core/render/chart/sunburst.hpp"
#include "pptd_core/render/chart/treemap.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

std::string yaml_scalar_to_string(const YamlValue* value) {
  if (!value) return {};
  if (value->is_bool()) return value->as_bool() ? "true" : "false";
  if (value->is_number()) return plain_chart_number(value->as_number().as_f64());
  if (value->is_string()) return value->as_string();
  return {};
}

std::optional<double> parse_cell_number(const std::string& text) {
  return base::parseDouble(base::trimWhiteSpace(text));
}

GraphBorder read_graph_border(const YamlValue& series, const YamlValue* theme) {
  GraphBorder out;
  const YamlValue* border = yaml_get_mapping(series, "border");
  if (!border) return out;
  if (const std::string* c = yaml_get_str(*border, "color")) {
    if (auto color = parse_color(*c, theme)) out.color = *color;
  }
  if (auto w = chart_get_number(*border, "width")) out.width = float(*w);
  if (const std::string* s = yaml_get_str(*border, "style")) out.style = *s;
  return out;
}

std::optional<Dash> border_dash(std::string_view style, float w) {
  if (style == "dot") return Dash::make({w, w}, 0);
  if (style == "dash") return Dash::make({4 * w, 2 * w}, 0);
  return std::nullopt;
}

namespace {

float hundredths(float v) { return float(std::round(double(v) * 100) / 100); }

std::vector<GradientStop> shader_stops(const std::vector<ChartGradientStop>& stops) {
  std::vector<GradientStop> out;
  out.reserve(stops.size());
  for (const auto& s : stops) {
    out.push_back({s.color, std::isfinite(s.position) ? std::clamp(s.position, 0.0f, 1.0f) : 0.0f});
  }
  return out;
}

}  // namespace

std::optional<Paint> chart_fill_shader(const ChartFill& fill, float bw, float bh) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) return Paint{Shader::solid(solid->color)};
  if (const auto* linear = std::get_if<LinearFill>(&fill)) {
    if (linear->stops.empty()) return std::nullopt;
    const float theta = float(linear->angle) * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    const Point start{bw * hundredths(0.5f - c / 2), bh * hundredths(0.5f - s / 2)};
    const Point end{bw * hundredths(0.5f + c / 2), bh * hundredths(0.5f + s / 2)};
    auto shader = Shader::linear(start, end, shader_stops(linear->stops));
    if (!shader) return std::nullopt;
    return Paint{*shader};
  }
  const auto& radial = std::get<RadialFill>(fill);
  if (radial.stops.empty()) return std::nullopt;
  const Point centre{bw / 2, bh / 2};
  auto shader = Shader::radial(centre, 0, centre, std::min(bw, bh) / 2, shader_stops(radial.stops));
  if (!shader) return std::nullopt;
  return Paint{*shader};
}

void fill_box_paint(Canvas& layer, const Transform& transform, const ChartFill& fill, float x, float y, float w,
                    float h) {
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
  auto paint = chart_fill_shader(fill, w, h);
  if (!paint) return;
  Path rect;
  rect.add_rect({0, 0, w, h});
  layer.fill_path(rect, *paint, FillRule::NonZero, transform * Transform::translate(x, y), nullptr);
}

void draw_graph_chart(const ChartCall& call) {
  auto start = start_series_chart(call, kTargetGraph, "chart graph 缺少 data，跳过", "chart graph 数据不完整，跳过");
  if (!start) return;
  const float w = start->w, h = start->h;
  const ChartData& data = start->data;
  const YamlValue* theme = call.context.theme;
  const YamlValue* chosen = nullptr;
  std::string type;
  for (const YamlValue& s : start->series) {
    const std::string* t = yaml_get_str(s, "type");
    if (t && (*t == "sankey" || *t == "sunburst" || *t == "treemap")) {
      chosen = &s;
      type = *t;
      break;
    }
  }
  if (!chosen) return;
  const ChartFontFamily& family = start->family;
  const YamlValue* element_labels = yaml_get_mapping(call.element, "dataLabels");
  const YamlValue* series_labels = yaml_get_mapping(*chosen, "dataLabels");
  const DataLabelOptions labels = read_data_label_options(element_labels, series_labels, theme);
  std::string content = "category";
  if (const std::string* c = series_labels ? yaml_get_str(*series_labels, "content") : nullptr) {
    content = *c;
  } else if (const std::string* e = element_labels ? yaml_get_str(*element_labels, "content") : nullptr) {
    content = *e;
  }
  if (chart_get(call.element, "legend")) log_warn(kTargetGraph, "chart graph 显式 legend 暂未实现，跳过 legend");

  const GraphSeriesCall graph{call, *chosen, data.cols, data.rows, labels, w, h, content, family};
  if (type == "sankey") {
    draw_sankey_chart(graph);
  } else if (type == "sunburst") {
    draw_sunburst_chart(graph);
  } else {
    draw_treemap_chart(graph);
  }
  finish_chart(call, start->title, family, w, h);
}

}  // namespace pptd::render::chart
