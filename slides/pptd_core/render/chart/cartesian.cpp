#include "pptd_core/render/chart/cartesian.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/axis_scale.hpp"
#include "pptd_core/render/chart/bar_series.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/chart/cartesian_axes.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/chart/line_series.hpp"
#include "pptd_core/render/chart/point_series.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

const Color kFallbackSeriesColor{23 / 255.0f, 131 / 255.0f, 1, 1};

std::optional<SeriesKind> kind_of(const std::string& type) {
  if (type == "bar") return SeriesKind::Bar;
  if (type == "line") return SeriesKind::Line;
  if (type == "area") return SeriesKind::Area;
  if (type == "scatter" || type == "bubble") return SeriesKind::Scatter;
  if (type == "candlestick") return SeriesKind::Candlestick;
  if (type == "waterfall") return SeriesKind::Waterfall;
  return std::nullopt;
}

bool has_title_key(const std::vector<const YamlValue*>& maps) {
  return std::any_of(maps.begin(), maps.end(), [](const YamlValue* m) { return m && yaml_lookup(*m, "title"); });
}

// A radial `fill`: an ellipse through the corners; no background without usable stops.
void draw_radial_background(const ChartCall& call, const YamlValue& fill, float w, float h) {
  const auto* stops = yaml_get_seq(fill, "stops");
  if (!stops) return;
  std::vector<GradientStop> collected;
  for (const YamlValue& item : *stops) {
    const YamlValue& m = item.untagged();
    const std::string* c = m.is_mapping() ? yaml_get_str(m, "color") : nullptr;
    if (!c) continue;
    auto color = parse_color(*c, call.context.theme);
    if (!color) continue;
    float pos = float(yaml_as_f64(yaml_lookup(m, "position")).value_or(0.0));
    pos = std::clamp(pos, 0.0f, 1.0f);
    if (std::isnan(pos)) pos = 0;
    collected.push_back({*color, pos});
  }
  if (collected.empty()) return;
  const float k = 1.4142135f;
  const Transform to_ellipse = Transform::translate(w / 2, h / 2) * Transform::scale(w / 2 * k, h / 2 * k);
  auto shader = Shader::radial({0, 0}, 0, {0, 0}, 1, std::move(collected), to_ellipse);
  if (!shader) return;
  call.layer.fill_rect({0, 0, w, h}, Paint{*shader}, call.to_layer, nullptr);
}

std::optional<LegendPosition> legend_position_of(const YamlValue& element) {
  const YamlValue* legend = yaml_lookup(element, "legend");
  const std::string* p = legend && legend->is_mapping() ? yaml_get_str(*legend, "position") : nullptr;
  if (!p) return LegendPosition::Bottom;
  if (*p == "top") return LegendPosition::Top;
  if (*p == "bottom") return LegendPosition::Bottom;
  if (*p == "left") return LegendPosition::Left;
  if (*p == "right") return LegendPosition::Right;
  return std::nullopt;  // shown, but takes no room
}

}  // namespace

std::optional<CartesianSeries> read_cartesian_series(const YamlValue& m, std::size_t position, const ChartData& data,
                                                     const CartesianAxes& axes, const YamlValue* element_labels,
                                                     const YamlValue* theme) {
  const std::string* type = yaml_get_str(m, "type");
  const auto kind = type ? kind_of(*type) : std::nullopt;
  if (!kind) {
    log_warn(kTargetChart, "chart series 类型 " + (type ? *type : std::string()) + " 暂未实现，跳过该 series");
    return std::nullopt;
  }
  const YamlValue* encode = yaml_get_mapping(m, "encode");
  if (!encode) return std::nullopt;
  CartesianSeries s;
  s.kind = *kind;
  s.position = position;
  s.x_axis = std::min(series_axis_index(m, "xAxisIndex"), axes.x.size() - 1);
  s.y_axis = std::min(series_axis_index(m, "yAxisIndex"), axes.y.size() - 1);
  s.color = parse_color(chart_palette_hex(position), theme).value_or(kFallbackSeriesColor);
  if (const std::string* name = yaml_get_str(m, "name")) {
    s.name = *name;
  } else if (*kind == SeriesKind::Candlestick) {
    s.name = "candlestick";
  } else if (const std::string* y = yaml_get_str(*encode, "y")) {
    s.name = *y;
  }
  s.labels = read_data_label_options(element_labels, yaml_get_mapping(m, "dataLabels"), theme);
  const auto rows = filter_rows(data.cols, data.rows, m);
  switch (*kind) {
    case SeriesKind::Candlestick:
      s.payload = read_candlestick_payload(m, data, rows, theme);
      break;
    case SeriesKind::Waterfall:
      s.payload = read_waterfall_payload(m, data, rows, s.color, position, theme);
      break;
    case SeriesKind::Scatter:
      s.payload = read_scatter_payload(m, *type == "bubble", data, rows, s.color, theme);
      break;
    case SeriesKind::Bar:
      read_series_values(s, m, data, rows, axes);
      s.payload = read_bar_payload(m, s.color, theme);
      break;
    case SeriesKind::Line:
    case SeriesKind::Area:
      read_series_values(s, m, data, rows, axes);
      if (const YamlValue* smooth = yaml_lookup(m, "smooth"); smooth && smooth->is_bool()) s.smooth = smooth->as_bool();
      s.payload = read_line_payload(m, *kind == SeriesKind::Area, s.color, theme);
      break;
  }
  return s;
}

bool cartesian_legend_shown(const YamlValue& element, const std::vector<YamlValue>& series) {
  if (const YamlValue* legend = yaml_lookup(element, "legend")) {
    if (legend->is_bool() && !legend->as_bool()) return false;
    if (legend->is_mapping()) {
      if (const YamlValue* show = yaml_lookup(*legend, "show"); show && show->is_bool() && !show->as_bool()) {
        return false;
      }
    }
  }
  if (series.size() == 1) {
    const std::string* type = yaml_get_str(series.front(), "type");
    if (type && (*type == "waterfall" || *type == "candlestick")) return false;
  }
  return true;
}

LegendItem cartesian_legend_item(const CartesianSeries& s, std::size_t accepted_index, const YamlValue* theme) {
  auto border_of = [](const std::optional<LineStyle>& b) -> std::optional<MarkerBorder> {
    if (b && b->width > 0) return MarkerBorder{b->color, b->width};
    return std::nullopt;
  };
  switch (s.kind) {
    case SeriesKind::Bar: {
      const auto& style = std::get<BarPayload>(s.payload).style;
      return {s.name, BoxSwatch{style.fill, border_of(style.border)}};
    }
    case SeriesKind::Line:
    case SeriesKind::Area: {
      const auto& line = std::get<LinePayload>(s.payload);
      LineSwatch swatch{line.line_color, line.width, line.dash.value_or(std::vector<float>{}), std::nullopt};
      if (line.marker == LineMarkerKind::Custom) swatch.marker = line.marker_spec;
      return {s.name, swatch};
    }
    case SeriesKind::Scatter: {
      const auto& scatter = std::get<ScatterPayload>(s.payload);
      if (scatter.line) {
        return {s.name, LineSwatch{scatter.line->color, scatter.line->width,
                                   scatter.line->dash.value_or(std::vector<float>{}), std::nullopt}};
      }
      return {s.name, BoxSwatch{scatter.fill, border_of(scatter.border)}};
    }
    case SeriesKind::Candlestick:
      return {s.name, BoxSwatch{std::get<CandlestickPayload>(s.payload).rising.fill, std::nullopt}};
    case SeriesKind::Waterfall:
      break;
  }
  const Color c = parse_color(chart_palette_hex(accepted_index), theme).value_or(kFallbackSeriesColor);
  return {s.name, BoxSwatch{SolidFill{c}, std::nullopt}};
}

PlotArea cartesian_plot_area(const CartesianAxes& axes, ChartText& text, const ChartFontFamily& family, float W,
                             float H, bool has_title, std::optional<LegendPosition> legend) {
  const bool at_top = legend == LegendPosition::Top, at_bottom = legend == LegendPosition::Bottom;
  const float left = legend == LegendPosition::Left ? 0.18f : has_title_key(axes.y_maps) ? 0.08f : 0.03f;
  const float right = legend == LegendPosition::Right ? 0.18f : 0.04f;
  const float top = has_title ? (at_top ? 0.25f : 0.18f) : (at_top ? 0.18f : 0.10f);
  const bool x_title = has_title_key(axes.x_maps);
  const float bottom = at_bottom ? (x_title ? 0.22f : 0.18f) : (x_title ? 0.10f : 0.03f);
  PlotArea p;
  p.x = W * left;
  p.width = W * (1 - left - right);
  p.y = H * top;
  p.height = H * (1 - top - bottom);
  for (const AxisOptions& axis : axes.y) {
    const float w = axis_label_extent(axis, text, family).first;
    if (w > 0) {
      p.width -= w + 8;
      if (axis.position == AxisPosition::Left) p.x += w + 8;
    }
  }
  for (const AxisOptions& axis : axes.x) {
    // Only the label size counts here: the labels need not be measured.
    const float size = axis.labels_shown ? axis.label_size : 0;
    if (size > 0) p.height -= size + 8;
  }
  p.width = p.width > 1 ? p.width : 1;
  p.height = p.height > 1 ? p.height : 1;
  return p;
}

void draw_cartesian_chart(const ChartCall& call) {
  auto box = chart_box(call.element);
  if (!box) return;
  const auto [W, H] = *box;
  const YamlValue* theme = call.context.theme;
  const YamlValue* fill = yaml_get_mapping(call.element, "fill");
  const std::string* fill_type = fill ? yaml_get_str(*fill, "type") : nullptr;
  const std::string* gradient_type = fill ? yaml_get_str(*fill, "gradientType") : nullptr;
  if (fill_type && *fill_type == "gradient" && gradient_type && *gradient_type == "radial") {
    draw_radial_background(call, *fill, W, H);
  } else {
    draw_chart_background(call.layer, call.context, call.element, call.to_layer, W, H);
  }

  const auto data = read_chart_data(call.element);
  if (!data) {
    log_warn(kTargetChart, "chart 缺少 data，跳过");
    return;
  }
  std::vector<YamlValue> mappings;
  if (const auto* list = yaml_get_seq(call.element, "series")) mappings = series_with_defaults(*list, call.element);
  if (data->cols.empty() || data->rows.empty() || mappings.empty()) {
    log_warn(kTargetChart, "chart 数据不完整，跳过");
    return;
  }
  const ChartFontFamily family = read_chart_font_family(call.element);
  const auto title = read_chart_title(call.element, theme);
  const YamlValue* element_labels = yaml_get_mapping(call.element, "dataLabels");

  CartesianAxes axes = discover_axes(call.element, *data, mappings, theme);
  std::vector<CartesianSeries> series;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (auto s = read_cartesian_series(mappings[i], i, *data, axes, element_labels, theme)) {
      series.push_back(std::move(*s));
    }
  }
  const StackTable sums = stack_sums(series, axes);
  scale_value_axes(axes, series, sums);

  const bool legend_shown = cartesian_legend_shown(call.element, mappings);
  const auto legend_room = legend_shown ? legend_position_of(call.element) : std::nullopt;
  std::optional<LegendOptions> legend;
  float legend_extra = 0;
  if (legend_shown) {
    std::vector<LegendItem> items;
    for (std::size_t i = 0; i < series.size(); ++i) items.push_back(cartesian_legend_item(series[i], i, theme));
    legend = read_legend_options(yaml_lookup(call.element, "legend"), std::move(items), theme);
    legend_extra = legend_extra_height(call, *legend, family, W, H);
  }
  PlotArea plot = cartesian_plot_area(axes, call.text, family, W, H, title.has_value(), legend_room);
  // Rows of a wrapped legend take their room from the plot.
  if (legend_extra > 0) {
    const float take = std::min(legend_extra, plot.height * 0.5f);
    if (legend->position == LegendPosition::Top) plot.y += take;
    plot.height -= take;
  }
  CartesianFrame frame{call, axes, plot, nullptr, family, {}, {}};

  std::optional<Mask> clip = Mask::create(call.layer.width(), call.layer.height());
  if (clip) {
    Path plot_rect;
    plot_rect.add_rect({frame.plot.x, frame.plot.y, frame.plot.width, frame.plot.height});
    fill_mask_path(*clip, plot_rect, FillRule::NonZero, true, call.to_layer);
    frame.clip = &*clip;
  }
  draw_grid_lines(frame);
  frame.bars = layout_bars(series, axes, frame.plot, read_bar_gaps(call.element));
  // Areas and bars lie under lines and points, whatever order the series come in,
  // as office suites draw a combination chart; each layer keeps the series order.
  // A stacked series keeps its place: the stack sums up in series order.
  auto layer_of = [](const CartesianSeries& s) {
    if (s.stack) return 1;
    if (s.kind == SeriesKind::Area) return 0;
    if (s.kind == SeriesKind::Line || s.kind == SeriesKind::Scatter) return 2;
    return 1;
  };
  std::vector<std::size_t> order(series.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return layer_of(series[a]) < layer_of(series[b]); });
  for (const std::size_t i : order) {
    const CartesianSeries& s = series[i];
    switch (s.kind) {
      case SeriesKind::Bar:
        draw_bar_series(frame, s, i);
        break;
      case SeriesKind::Waterfall:
        draw_waterfall_series(frame, s, i);
        break;
      case SeriesKind::Line:
      case SeriesKind::Area:
        draw_line_series(frame, s);
        break;
      case SeriesKind::Scatter:
        draw_scatter_series(frame, s);
        break;
      case SeriesKind::Candlestick:
        draw_candlestick_series(frame, s);
        break;
    }
  }
  draw_cartesian_axes(frame);

  if (legend) draw_legend(call, *legend, family, title.has_value(), W, H);
  finish_chart(call, title, family, W, H);
}

}  // namespace pptd::render::chart
