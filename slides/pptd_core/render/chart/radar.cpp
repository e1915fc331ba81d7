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

namespace {

// The grid's colours: bands between every other ring, the rings, the spokes, the
// category labels.
constexpr Color kBandColor{234 / 255.0f, 237 / 255.0f, 245 / 255.0f, 128 / 255.0f};
constexpr Color kRingColor{219 / 255.0f, 222 / 255.0f, 228 / 255.0f, 1};
constexpr Color kSpokeColor{207 / 255.0f, 210 / 255.0f, 215 / 255.0f, 1};
constexpr Color kLabelColor{84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1};

// The category column the first radar series names; none, with a warning, without one.
const std::string* radar_category(const std::vector<YamlValue>& series) {
  for (const YamlValue& s : series) {
    const std::string* type = yaml_get_str(s, "type");
    if (!type || *type != "radar") continue;
    const YamlValue* encode = yaml_get_mapping(s, "encode");
    if (const std::string* category = encode ? yaml_get_str(*encode, "category") : nullptr) return category;
    break;
  }
  log_warn(kTargetRadar, "chart radar 缺少类目，跳过");
  return nullptr;
}

// Every radar series with an encoding: its values by category, its colours and line.
std::vector<RadarSeries> read_radar_series(const std::vector<YamlValue>& series, const ChartData& data,
                                           const YamlValue* theme) {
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
  return kept;
}

// Banded rings in fifths of the radius, and a spoke to every category.
void draw_radar_grid(const ChartCall& call, const Spokes& spokes) {
  const float r = spokes.r;
  const std::size_t n = spokes.n;
  for (int m : {1, 3, 5}) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(spokes.at(r * float(m) / 5, i));
    for (std::size_t i = n; i-- > 0;) pts.push_back(spokes.at(r * float(m - 1) / 5, i));
    Path path;
    closed_polygon(path, pts);
    call.layer.fill_path(path, Paint{Shader::solid(kBandColor)}, FillRule::NonZero, call.to_layer, nullptr);
  }
  for (int m = 1; m <= 5; ++m) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(spokes.at(r * float(m) / 5, i));
    Path path;
    closed_polygon(path, pts);
    call.layer.stroke_path(path, Paint{Shader::solid(kRingColor)}, Stroke{}, call.to_layer, nullptr);
  }
  Stroke spoke_stroke;
  spoke_stroke.cap = LineCap::Round;
  for (std::size_t i = 0; i < n; ++i) {
    Point a{spokes.cx, spokes.cy};
    Point b = spokes.at(r, i);
    // Upright and level spokes on whole pixels.
    if (std::round(2 * b.x) == std::round(2 * a.x)) a.x = b.x = half_unit(spokes.cx);
    if (std::round(2 * b.y) == std::round(2 * a.y)) a.y = b.y = half_unit(spokes.cy);
    Path path;
    path.move_to(a.x, a.y);
    path.line_to(b.x, b.y);
    call.layer.stroke_path(path, Paint{Shader::solid(kSpokeColor)}, spoke_stroke, call.to_layer, nullptr);
  }
}

void draw_radar_labels(const ChartCall& call, const Spokes& spokes, const std::vector<std::string>& labels,
                       const ChartFontFamily& family) {
  const ChartTextStyle style{family, kLabelColor, 10, false};
  for (std::size_t i = 0; i < spokes.n; ++i) {
    if (labels[i].empty()) continue;
    const Point at = spokes.at(spokes.r + 15, i);
    const auto [ha, va] = radar_label_anchor(spokes.angle(i));
    call.text.draw(call.layer, call.to_layer, labels[i], style, ha, va, at.x, at.y);
  }
}

// A series' outline, its faded area under it, and a marker at every value.
void draw_radar_series(const ChartCall& call, const Spokes& spokes, const RadarSeries& s, double scale_max) {
  std::vector<Point> vertices;
  for (std::size_t i = 0; i < spokes.n; ++i) vertices.push_back(spokes.at(spokes.r * float(s.values[i] / scale_max), i));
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
                             FillRule::NonZero, call.to_layer * Transform::translate(bounds->x, bounds->y), nullptr);
      }
    }
  }
  for (const Point& v : vertices) {
    draw_marker(call.layer, call.to_layer, s.color, std::nullopt, MarkerShape::Circle, v.x, v.y, 8);
  }
}

}  // namespace

void draw_radar_chart(const ChartCall& call) {
  auto start = start_series_chart(call, kTargetRadar, "chart 缺少 data，跳过", "chart 数据不完整，跳过");
  if (!start) return;
  const float w = start->w, h = start->h;
  const ChartData& data = start->data;
  const YamlValue* theme = call.context.theme;
  const std::string* category = radar_category(start->series);
  if (!category) return;
  const auto category_col = column_named(data.cols, *category);
  std::vector<std::string> labels;
  for (const YamlValue* row : data.rows) labels.push_back(yaml_scalar_to_string(cell(*row, category_col)));
  const std::vector<RadarSeries> kept = read_radar_series(start->series, data, theme);

  const Spokes spokes{w / 2, h / 2, 0.25f * std::min(w, h), data.rows.size()};
  draw_radar_grid(call, spokes);
  draw_radar_labels(call, spokes, labels, start->family);
  const double scale_max = radar_scale_max(kept);
  for (const RadarSeries& s : kept) draw_radar_series(call, spokes, s, scale_max);

  std::vector<LegendItem> items;
  for (const RadarSeries& s : kept) items.push_back({s.name, BoxSwatch{s.line_fill, std::nullopt}});
  draw_legend(call, read_legend_options(chart_get(call.element, "legend"), std::move(items), theme), start->family,
              start->title.has_value(), w, h);
  finish_chart(call, start->title, start->family, w, h);
}

}  // namespace pptd::render::chart
