#include "pptd_core/render/chart/radar.hpp"

#include <cmath>
#include <numbers>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/legend.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

const YamlValue* cell(const YamlValue& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.items().size()) return nullptr;
  return &row.items()[*column];
}

std::optional<std::size_t> column_named(const std::vector<std::string>& cols, const std::string& name) {
  auto it = std::find(cols.begin(), cols.end(), name);
  if (it == cols.end()) return std::nullopt;
  return std::size_t(it - cols.begin());
}

double cell_value(const YamlValue* v) {
  if (!v) return 0;
  if (v->is_number()) return v->as_number().as_f64();
  if (v->is_string()) return parse_cell_number(v->as_string()).value_or(0.0);
  return 0;
}

Color line_color(const ChartFill& fill) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) return solid->color;
  const auto& stops = std::holds_alternative<LinearFill>(fill) ? std::get<LinearFill>(fill).stops
                                                               : std::get<RadialFill>(fill).stops;
  return stops.empty() ? Color{0, 0, 0, 1} : stops.front().color;
}

// Half a unit off the grid, so a one-unit line covers whole pixels: round(2c) made odd.
float half_unit(float c) {
  double k = std::round(2.0 * double(c));
  if (std::fmod(k, 2.0) == 0) k += 1;
  return float(k / 2);
}

struct Spokes {
  float cx, cy, r;
  std::size_t n;
  double angle(std::size_t i) const { return std::numbers::pi / 2 + kTwoPi * double(i) / double(n); }
  Point at(float d, std::size_t i) const {
    const double a = angle(i);
    return {float(cx + d * std::cos(a)), float(cy - d * std::sin(a))};
  }
};

void closed_polygon(Path& path, const std::vector<Point>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i == 0) {
      path.move_to(pts[i].x, pts[i].y);
    } else {
      path.line_to(pts[i].x, pts[i].y);
    }
  }
  path.close();
}

}  // namespace

std::optional<std::vector<float>> radar_dash(std::string_view style, float w) {
  if (style == "dot") return std::vector<float>{w, w};
  if (style == "dash") return std::vector<float>{4 * w, 2 * w};
  return std::nullopt;
}

double radar_scale_max(const std::vector<RadarSeries>& series) {
  double m = -INFINITY;
  for (const auto& s : series) {
    for (double v : s.values) {
      if (!std::isnan(v)) m = std::max(m, v);
    }
  }
  if (!std::isfinite(m)) return 100;
  if (m <= 0) return 1;
  return m;
}

std::pair<HAlign, VAlign> radar_label_anchor(double theta) {
  double a = std::fmod(-theta, kTwoPi);
  if (a < 0) a += kTwoPi;
  const double half = std::numbers::pi / 2;
  if (std::fabs(a - half) < 0.0001) return {HAlign::Center, VAlign::Top};
  if (std::fabs(a - 3 * half) < 0.0001) return {HAlign::Center, VAlign::Bottom};
  if (a > half && a < 3 * half) return {HAlign::Right, VAlign::Middle};
  return {HAlign::Left, VAlign::Middle};
}

void draw_radar_chart(const ChartCall& call) {
  auto start = start_chart(call, kTargetRadar, "chart 缺少 data，跳过");
  if (!start) return;
  const float w = start->w, h = start->h;
  const ChartData& data = start->data;
  const YamlValue* theme = call.context.theme;
  std::vector<YamlValue> series;
  if (const auto* items = yaml_get_seq(call.element, "series")) series = series_with_defaults(*items, call.element);
  if (data.cols.empty() || data.rows.empty() || series.empty()) {
    log_warn(kTargetRadar, "chart 数据不完整，跳过");
    return;
  }
  const ChartFontFamily family = read_chart_font_family(call.element);
  const auto title = read_chart_title(call.element, theme);

  const std::string* category = nullptr;
  for (const YamlValue& s : series) {
    const std::string* type = yaml_get_str(s, "type");
    if (!type || *type != "radar") continue;
    if (const YamlValue* encode = yaml_get_mapping(s, "encode")) category = yaml_get_str(*encode, "category");
    break;
  }
  if (!category) {
    log_warn(kTargetRadar, "chart radar 缺少类目，跳过");
    return;
  }
  const auto category_col = column_named(data.cols, *category);
  const std::size_t n = data.rows.size();
  std::vector<std::string> labels;
  for (const YamlValue* row : data.rows) labels.push_back(yaml_scalar_to_string(cell(*row, category_col)));

  std::vector<RadarSeries> kept;
  for (std::size_t p = 0; p < series.size(); ++p) {
    const YamlValue& s = series[p];
    const std::string* type = yaml_get_str(s, "type");
    const YamlValue* encode = yaml_get_mapping(s, "encode");
    if (!type || *type != "radar" || !encode) continue;
    const std::string* y = yaml_get_str(*encode, "y");
    const std::string y_name = y ? *y : std::string();
    const auto value_col = column_named(data.cols, y_name);
    RadarSeries r;
    for (const YamlValue* row : data.rows) r.values.push_back(cell_value(cell(*row, value_col)));
    const Color palette = chart_palette_color(p, theme);
    r.line_fill = read_chart_fill(chart_get(s, "lineColor"), palette, theme);
    r.color = line_color(r.line_fill);
    r.width = float(chart_get_number(s, "width").value_or(2.0));
    const std::string* style = yaml_get_str(s, "lineStyle");
    r.dash = radar_dash(style ? *style : std::string_view(), r.width);
    if (const YamlValue* area = chart_get(s, "areaColor")) r.area_fill = read_chart_fill(area, palette, theme);
    const std::string* name = yaml_get_str(s, "name");
    r.name = name ? *name : y_name;
    kept.push_back(std::move(r));
  }
  const double scale_max = radar_scale_max(kept);

  const Spokes spokes{w / 2, h / 2, 0.25f * std::min(w, h), n};
  const float r = spokes.r;
  const Paint band{Shader::solid({234 / 255.0f, 237 / 255.0f, 245 / 255.0f, 128 / 255.0f})};
  for (int m : {1, 3, 5}) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(spokes.at(r * float(m) / 5, i));
    for (std::size_t i = n; i-- > 0;) pts.push_back(spokes.at(r * float(m - 1) / 5, i));
    Path path;
    closed_polygon(path, pts);
    call.layer.fill_path(path, band, FillRule::NonZero, call.to_layer, nullptr);
  }
  Stroke ring_stroke;
  for (int m = 1; m <= 5; ++m) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(spokes.at(r * float(m) / 5, i));
    Path path;
    closed_polygon(path, pts);
    call.layer.stroke_path(path, Paint{Shader::solid({219 / 255.0f, 222 / 255.0f, 228 / 255.0f, 1})}, ring_stroke,
                           call.to_layer, nullptr);
  }
  Stroke spoke_stroke;
  spoke_stroke.cap = LineCap::Round;
  for (std::size_t i = 0; i < n; ++i) {
    Point a{spokes.cx, spokes.cy};
    Point b = spokes.at(r, i);
    if (std::round(2 * b.x) == std::round(2 * a.x)) a.x = b.x = half_unit(spokes.cx);
    if (std::round(2 * b.y) == std::round(2 * a.y)) a.y = b.y = half_unit(spokes.cy);
    Path path;
    path.move_to(a.x, a.y);
    path.line_to(b.x, b.y);
    call.layer.stroke_path(path, Paint{Shader::solid({207 / 255.0f, 210 / 255.0f, 215 / 255.0f, 1})}, spoke_stroke,
                           call.to_layer, nullptr);
  }
  const ChartTextStyle label_style{family, {84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1}, 10, false};
  for (std::size_t i = 0; i < n; ++i) {
    if (labels[i].empty()) continue;
    const Point at = spokes.at(r + 15, i);
    const auto [ha, va] = radar_label_anchor(spokes.angle(i));
    call.text.draw(call.layer, call.to_layer, labels[i], label_style, ha, va, at.x, at.y);
  }

  for (const RadarSeries& s : kept) {
    std::vector<Point> vertices;
    for (std::size_t i = 0; i < n; ++i) vertices.push_back(spokes.at(r * float(s.values[i] / scale_max), i));
    Path outline;
    closed_polygon(outline, vertices);
    Stroke stroke;
    stroke.width = s.width;
    stroke.join = LineJoin::Round;
    if (s.dash) stroke.dash = Dash::make(*s.dash, 0);
    call.layer.stroke_path(outline, Paint{Shader::solid(s.color)}, stroke, call.to_layer, nullptr);
    if (s.area_fill) {
      const ChartFill faded = fade_chart_fill(*s.area_fill, 0.3f);
      if (const auto* solid = std::get_if<SolidFill>(&faded)) {
        call.layer.fill_path(outline, Paint{Shader::solid(solid->color)}, FillRule::NonZero, call.to_layer, nullptr);
      } else if (auto bounds = outline.bounds()) {
        if (auto paint = chart_fill_paint(faded, std::max(bounds->w, 1.0f), std::max(bounds->h, 1.0f))) {
          call.layer.fill_path(outline.transformed(Transform::translate(-bounds->x, -bounds->y)), *paint,
                               FillRule::NonZero, call.to_layer * Transform::translate(bounds->x, bounds->y),
                               nullptr);
        }
      }
    }
    for (const Point& v : vertices) {
      draw_marker(call.layer, call.to_layer, s.color, std::nullopt, MarkerShape::Circle, v.x, v.y, 8);
    }
  }

  std::vector<LegendItem> items;
  for (const RadarSeries& s : kept) items.push_back({s.name, BoxSwatch{s.line_fill, std::nullopt}});
  draw_legend(call, read_legend_options(chart_get(call.element, "legend"), std::move(items), theme), family,
              title.has_value(), w, h);
  finish_chart(call, title, family, w, h);
}

}  // namespace pptd::render::chart
