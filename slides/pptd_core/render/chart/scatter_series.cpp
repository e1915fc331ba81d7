// Scatter and bubble series.
#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/chart/line_series.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/chart/point_series.hpp"

namespace pptd::render::chart {

namespace {

constexpr float kFade = 0.8f;
const Color kDarkLabel{0.2f, 0.2f, 0.2f, 1};

MarkerShape scatter_shape(const std::string* shape) {
  if (!shape) return MarkerShape::Circle;
  if (*shape == "rect") return MarkerShape::Square;
  if (*shape == "diamond") return MarkerShape::Diamond;
  if (*shape == "triangle") return MarkerShape::Triangle;
  return MarkerShape::Circle;
}

bool unit_components(const Color& c) {
  auto unit = [](float v) { return v >= 0 && v <= 1; };
  return unit(c.r) && unit(c.g) && unit(c.b) && unit(c.a);
}

// A point on a category axis takes its value as the category index.
double scatter_fraction(const AxisOptions& axis, double v) {
  if (axis.is_value) return value_fraction(axis, v);
  const double f = (v + 0.5) / double(band_count(axis));
  return axis.reverse ? 1 - f : f;
}

}  // namespace

float bubble_marker_size(double value, double largest, double min, double max, const std::string& scale) {
  const double v = std::isnan(value) ? 0 : std::max(value, 0.0);
  double s;
  if (scale == "linear") {
    s = v / largest;
  } else if (scale == "log") {
    s = std::log(1 + v) / std::log(1 + largest);
  } else {
    s = std::sqrt(v / largest);
  }
  return float(min + (max - min) * s);
}

ScatterPayload read_scatter_payload(const YamlValue& s, bool bubble, const ChartData& data,
                                    const std::vector<const YamlValue*>& rows, const Color& color,
                                    const YamlValue* theme) {
  ScatterPayload out;
  float size = 10;
  const YamlValue* marker = yaml_get_mapping(s, "marker");
  if (const YamlValue* off = yaml_lookup(s, "marker"); off && off->is_bool() && !off->as_bool()) out.markers = false;
  const YamlValue* fill_key = yaml_lookup(s, "fill");
  const YamlValue* border_key = yaml_get_mapping(s, "border");
  if (marker) {
    if (const YamlValue* f = yaml_lookup(*marker, "fill")) fill_key = f;
    if (const YamlValue* b = yaml_get_mapping(*marker, "border")) border_key = b;
    out.shape = scatter_shape(yaml_get_str(*marker, "shape"));
    size = float(yaml_as_f64(yaml_lookup(*marker, "size")).value_or(10.0));
  }
  out.fill = fade_chart_fill(read_chart_fill(fill_key, color, theme), kFade);
  // A lineColor joins the points with a line, as a line series' is drawn.
  if (const std::string* line_color = yaml_get_str(s, "lineColor")) {
    if (auto c = parse_color(*line_color, theme)) {
      LineStyle line{*c, float(yaml_as_f64(yaml_lookup(s, "width")).value_or(2.0)), std::nullopt};
      line.dash = dash_pattern(yaml_get_str(s, "lineStyle"), line.width);
      if (line.width > 0) out.line = std::move(line);
    }
    const YamlValue* smooth = yaml_lookup(s, "smooth");
    out.smooth = smooth && smooth->is_bool() && smooth->as_bool();
  }
  if (border_key) out.border = read_line_style(border_key, theme);
  if (out.border && unit_components(out.border->color)) {
    out.border->color.a = std::clamp(out.border->color.a * kFade, 0.0f, 1.0f);
  }

  const YamlValue* encode = yaml_get_mapping(s, "encode");
  const auto x_col = encode_column(encode, "x", data.cols);
  const auto y_col = encode_column(encode, "y", data.cols);
  const auto size_col = bubble ? encode_column(encode, "size", data.cols) : std::nullopt;
  std::vector<double> sizes;
  for (const YamlValue* row : rows) {
    ScatterPoint p;
    p.x = cell_number(row_cell(*row, x_col)).value_or(0.0);
    p.y = cell_number(row_cell(*row, y_col)).value_or(0.0);
    p.size = size;
    p.label = p.y;
    out.points.push_back(p);
    sizes.push_back(bubble ? cell_number(row_cell(*row, size_col)).value_or(0.0) : 0.0);
  }
  if (!bubble) return out;
  double min = 8, max = 50;
  if (const auto* range = yaml_get_seq(s, "sizeRange"); range && range->size() >= 2) {
    const auto a = yaml_as_f64(&(*range)[0]), b = yaml_as_f64(&(*range)[1]);
    if (a && b) min = *a, max = *b;
  }
  double largest = 1;
  for (double v : sizes) largest = std::max(largest, v);
  const std::string* scale = yaml_get_str(s, "sizeScale");
  for (std::size_t i = 0; i < out.points.size(); ++i) {
    out.points[i].size = bubble_marker_size(sizes[i], largest, min, max, scale ? *scale : "sqrt");
    out.points[i].label = sizes[i];
  }
  return out;
}

void draw_scatter_series(CartesianFrame& frame, const CartesianSeries& s) {
  const ChartCall& call = frame.call;
  const auto& payload = std::get<ScatterPayload>(s.payload);
  const AxisOptions& xa = frame.axes.x[s.x_axis];
  const AxisOptions& ya = frame.axes.y[s.y_axis];
  const PlotArea& p = frame.plot;
  struct Placed {
    Point at;
    const ScatterPoint* point;
  };
  if (payload.line && payload.points.size() > 1) {
    std::vector<Point> at;
    at.reserve(payload.points.size());
    for (const ScatterPoint& point : payload.points) {
      at.push_back({p.h_pos(scatter_fraction(xa, point.x)), p.v_pos(scatter_fraction(ya, point.y))});
    }
    Path path;
    build_line_segment(path, at, 0, at.size(), at.size(), +1, true, payload.smooth ? 0.5f : 0.0f);
    Stroke stroke;
    stroke.width = payload.line->width;
    stroke.miter_limit = 4;
    if (payload.line->dash) stroke.dash = Dash::make(*payload.line->dash, 0);
    if (!path.empty()) {
      call.layer.stroke_path(path, Paint{Shader::solid(payload.line->color)}, stroke, call.to_layer, frame.clip);
    }
  }
  std::vector<Placed> kept;
  for (const ScatterPoint& point : payload.points) {
    const float px = p.h_pos(scatter_fraction(xa, point.x)), py = p.v_pos(scatter_fraction(ya, point.y));
    if (px >= p.x - 0.1f && px <= p.x + p.width + 0.1f && py >= p.y - 0.1f && py <= p.y + p.height + 0.1f) {
      kept.push_back({{px, py}, &point});
    }
  }
  std::optional<MarkerBorder> border;
  if (payload.border) border = MarkerBorder{payload.border->color, payload.border->width};
  // Bubbles of many sizes are drawn one by one; points of one size are stamped.
  const bool one_size = std::all_of(kept.begin(), kept.end(),
                                    [&](const Placed& k) { return k.point->size == kept.front().point->size; });
  const float size = kept.empty() ? 0 : kept.front().point->size;
  MarkerStamps stamps(call.to_layer, marker_reach(size, border), one_size ? kept.size() : 0,
                      [&](Canvas& c, const Transform& t, float x, float y) {
                        draw_marker_fill(c, t, payload.shape, payload.fill, border, x, y, size);
                      });
  for (const Placed& k : kept) {
    if (!payload.markers) break;
    if (one_size) {
      stamps.draw_at(call.layer, k.at.x, k.at.y);
    } else {
      draw_marker_fill(call.layer, call.to_layer, payload.shape, payload.fill, border, k.at.x, k.at.y, k.point->size);
    }
  }
  if (!s.labels.shown) return;
  const ChartTextStyle style{frame.family, s.labels.color.value_or(kDarkLabel), s.labels.font_size.value_or(12.0f),
                             false};
  for (const Placed& k : kept) {
    call.text.draw(call.layer, call.to_layer, value_label_text(s.labels, k.point->label), style, HAlign::Center,
                   VAlign::Top, k.at.x, k.at.y + k.point->size * 0.5f + 4);
  }
}

}  // namespace pptd::render::chart
