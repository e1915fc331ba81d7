#include "pptd_core/render/chart/heat_map.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/color_scale.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

constexpr float kAxisGap = 8;

const YamlValue* cell(const YamlValue& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.items().size()) return nullptr;
  return &row.items()[*column];
}

std::optional<double> cell_value(const YamlValue* v) {
  if (!v) return std::nullopt;
  if (v->is_number()) return v->as_number().as_f64();
  if (v->is_string()) return parse_cell_number(v->as_string());
  return std::nullopt;
}

// Distinct non-empty texts in order of first appearance, and each row's index.
struct Categories {
  std::vector<std::string> names;
  std::vector<std::optional<std::size_t>> of_row;
};

Categories categories(const std::vector<const YamlValue*>& rows, std::size_t column) {
  Categories out;
  std::unordered_map<std::string, std::size_t> index;
  for (const YamlValue* row : rows) {
    std::string text = yaml_scalar_to_string(cell(*row, column));
    if (text.empty()) {
      out.of_row.push_back(std::nullopt);
      continue;
    }
    auto [it, fresh] = index.try_emplace(text, out.names.size());
    if (fresh) out.names.push_back(std::move(text));
    out.of_row.push_back(it->second);
  }
  return out;
}

}  // namespace

std::optional<std::size_t> find_column(const std::vector<std::string>& cols, std::string_view name) {
  auto it = std::find(cols.begin(), cols.end(), name);
  if (it == cols.end()) return std::nullopt;
  return std::size_t(it - cols.begin());
}

const YamlValue* axis_options_value(const YamlValue* value) {
  if (!value) return nullptr;
  const YamlValue& v = value->untagged();
  if (v.is_mapping()) return &v;
  if (v.is_sequence() && !v.items().empty() && v.items().front().untagged().is_mapping()) {
    return &v.items().front().untagged();
  }
  return nullptr;
}

std::size_t heatmap_label_interval(const AxisOptions& axis, ChartText& text, const ChartFontFamily& family,
                                   float length) {
  const std::size_t n = axis.categories.size();
  if (n < 2) return 0;
  const ChartTextStyle style{family, axis.label_color, axis.label_size, false};
  float g = 7;
  for (const std::string& c : axis.categories) g = std::max(g, 1.3f * text.measure(c, style));
  const float interval = std::floor(g / (length / float(n)));
  return interval > 0 && std::isfinite(interval) ? std::size_t(interval) : 0;
}

Color heatmap_label_color(const Color& c) {
  const float l = (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) * c.a;
  if (l > 0.5f) return {51 / 255.0f, 51 / 255.0f, 51 / 255.0f, 1};
  if (l > 0.2f) return {238 / 255.0f, 238 / 255.0f, 238 / 255.0f, 1};
  return {204 / 255.0f, 204 / 255.0f, 204 / 255.0f, 1};
}

void draw_heatmap_chart(const ChartCall& call) {
  auto start = start_chart(call, kTargetHeatmap, "chart heatmap 缺少 data，跳过");
  if (!start) return;
  const float w = start->w, h = start->h;
  const ChartData& data = start->data;
  const YamlValue* theme = call.context.theme;
  std::optional<YamlValue> series;
  if (const auto* items = yaml_get_seq(call.element, "series")) {
    for (const YamlValue& item : *items) {
      const YamlValue& s = item.untagged();
      if (!s.is_mapping()) continue;
      YamlValue m = series_over_defaults(s, call.element, {"dataLabels"});
      const std::string* type = yaml_get_str(m, "type");
      if (type && *type == "heatmap") {
        series = std::move(m);
        break;
      }
    }
  }
  if (!series) {
    log_warn(kTargetHeatmap, "chart 缺少 heatmap series，跳过");
    return;
  }
  if (data.cols.empty() || data.rows.empty()) {
    log_warn(kTargetHeatmap, "chart heatmap 数据不完整，跳过");
    return;
  }
  const YamlValue* encode = yaml_get_mapping(*series, "encode");
  if (!encode) {
    log_warn(kTargetHeatmap, "chart heatmap 缺少 encode，跳过");
    return;
  }
  auto role = [&](std::string_view key) {
    const std::string* name = yaml_get_str(*encode, key);
    return find_column(data.cols, name ? std::string_view(*name) : std::string_view());
  };
  const auto x_col = role("x"), y_col = role("y"), value_col = role("value");
  if (!x_col || !y_col) {
    log_warn(kTargetHeatmap, "chart heatmap encode 字段不在 data.cols 中，跳过");
    return;
  }
  const Categories xs = categories(data.rows, *x_col);
  const Categories ys = categories(data.rows, *y_col);
  if (xs.names.empty() || ys.names.empty()) {
    log_warn(kTargetHeatmap, "chart heatmap 无类目数据，跳过");
    return;
  }
  std::vector<HeatCell> cells;
  std::vector<double> values;
  for (std::size_t i = 0; i < data.rows.size(); ++i) {
    if (!xs.of_row[i] || !ys.of_row[i] || !value_col) continue;
    const auto v = cell_value(cell(*data.rows[i], value_col));
    if (!v) continue;
    cells.push_back({*xs.of_row[i], *ys.of_row[i], *v});
    values.push_back(*v);
  }
  const ColorScale scale = read_color_scale(*series, values, theme);
  const ColorbarSide side = colorbar_side(*series);
  const DataLabelOptions labels = read_data_label_options(yaml_get_mapping(call.element, "dataLabels"),
                                                          yaml_get_mapping(*series, "dataLabels"), theme);
  const ChartFontFamily family = read_chart_font_family(call.element);
  const auto title = read_chart_title(call.element, theme);
  const AxisOptions x_axis = read_axis_options(axis_options_value(chart_get(call.element, "xAxis")), false,
                                               AxisPosition::Bottom, xs.names, true, theme);
  const AxisOptions y_axis = read_axis_options(axis_options_value(chart_get(call.element, "yAxis")), false,
                                               AxisPosition::Left, ys.names, true, theme);

  const float left = side == ColorbarSide::Left ? 0.18f : 0.03f;
  const float right = side == ColorbarSide::Right ? 0.18f : 0.04f;
  const float bottom = side == ColorbarSide::Bottom ? 0.18f : 0.03f;
  const float top = title ? (side == ColorbarSide::Top ? 0.25f : 0.18f) : (side == ColorbarSide::Top ? 0.18f : 0.10f);
  const float yw = axis_label_extent(y_axis, call.text, family).first;
  const float xh = axis_label_extent(x_axis, call.text, family).second;
  AxisRect plot;
  plot.x = left * w + (yw > 0 ? yw + kAxisGap : 0);
  plot.y = top * h;
  plot.width = std::max(w * (1 - left - right) - (yw > 0 ? yw + kAxisGap : 0), 1.0f);
  plot.height = std::max(h * (1 - top - bottom) - (xh > 0 ? xh + kAxisGap : 0), 1.0f);
  const float nx = float(xs.names.size()), ny = float(ys.names.size());
  const float cw = plot.width / nx + 0.5f, ch = plot.height / ny + 0.5f;

  for (const HeatCell& c : cells) {
    float fx = (float(c.x) + 0.5f) / nx, fy = (float(c.y) + 0.5f) / ny;
    if (x_axis.reverse) fx = 1 - fx;
    if (y_axis.reverse) fy = 1 - fy;
    const float cx = plot.x + plot.width * fx, cy = plot.y + plot.height * (1 - fy);
    const Color color = scale_color(scale, c.value);
    Path rect;
    rect.add_rect({cx - cw / 2, cy - ch / 2, cw, ch});
    call.layer.fill_path(rect, Paint{Shader::solid(color)}, FillRule::NonZero, call.to_layer, nullptr);
    if (!labels.shown) continue;
    const std::string text =
        labels.number_format ? format_chart_number(*labels.number_format, c.value) : plain_chart_number(c.value);
    const ChartTextStyle style{family, labels.color.value_or(heatmap_label_color(color)),
                               labels.font_size.value_or(12.0f), false};
    call.text.draw(call.layer, call.to_layer, text, style, HAlign::Center, VAlign::Middle, cx, cy);
  }
  draw_category_axis(call, x_axis, plot, family, heatmap_label_interval(x_axis, call.text, family, plot.width));
  draw_category_axis(call, y_axis, plot, family, heatmap_label_interval(y_axis, call.text, family, plot.height));
  draw_colorbar(call.layer, call.to_layer, side, scale.stops, w, h);
  finish_chart(call, title, family, w, h);
}

}  // namespace pptd::render::chart
