#include "pptd_core/render/chart/bar_style.hpp"

#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render::chart {

namespace {

bool same_parity(double a, double b) { return std::fmod(std::fabs(a), 2.0) == std::fmod(std::fabs(b), 2.0); }

}  // namespace

std::optional<std::vector<float>> dash_pattern(const std::string* style, float width) {
  if (!style) return std::nullopt;
  if (*style == "dot") return std::vector<float>{width, width};
  if (*style == "dash") return std::vector<float>{4 * width, 2 * width};
  return std::nullopt;
}

std::optional<LineStyle> read_line_style(const YamlValue* raw, const YamlValue* theme) {
  if (!raw) return std::nullopt;
  const YamlValue& m = raw->untagged();
  const std::string* c = m.is_mapping() ? yaml_get_str(m, "color") : nullptr;
  if (!c) return std::nullopt;
  auto color = parse_color(*c, theme);
  if (!color) return std::nullopt;
  LineStyle style;
  style.color = *color;
  style.width = float(yaml_as_f64(yaml_lookup(m, "width")).value_or(1.0));
  style.dash = dash_pattern(yaml_get_str(m, "style"), style.width);
  return style;
}

BarStyle read_bar_style(const YamlValue& series, std::string_view key, const Color& default_color,
                        const YamlValue* theme) {
  const YamlValue* m = yaml_get_mapping(series, key);
  if (!m) return {SolidFill{default_color}, std::nullopt};
  BarStyle style{read_chart_fill(yaml_lookup(*m, "fill"), default_color, theme), std::nullopt};
  if (const YamlValue* border = yaml_get_mapping(*m, "border")) style.border = read_line_style(border, theme);
  return style;
}

Color fill_lead_color(const ChartFill& fill) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) return solid->color;
  const auto& stops = std::holds_alternative<LinearFill>(fill) ? std::get<LinearFill>(fill).stops
                                                               : std::get<RadialFill>(fill).stops;
  return stops.empty() ? Color{0, 0, 0, 1} : stops.front().color;
}

void draw_bar_rect(Canvas& layer, const Transform& to_layer, const ChartFill& fill,
                   const std::optional<LineStyle>& border, const Mask* clip, float x, float y, float w, float h) {
  if (auto paint = chart_fill_paint(fill, w, h)) {
    if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0) {
      layer.fill_rect({0, 0, w, h}, *paint, to_layer * Transform::translate(x, y), clip);
    }
  }
  if (!border) return;
  const auto inverse = to_layer.invert();
  if (!inverse) return;
  const double m = std::round(double(border->width));
  const Point a = to_layer.apply({x, y}), b = to_layer.apply({x + w, y + h});
  double l = std::round(double(a.x)), t = std::round(double(a.y));
  double r = std::round(double(b.x)), btm = std::round(double(b.y));
  if (!same_parity(l, m)) l += 1;
  if (!same_parity(t, m)) t += 1;
  if (!same_parity(r, m)) r -= 1;
  if (!same_parity(btm, m)) btm -= 1;
  const Point p0 = inverse->apply({float(l), float(t)}), p1 = inverse->apply({float(r), float(btm)});
  if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) return;
  if (!(p0.x <= p1.x && p0.y <= p1.y)) return;
  Path path;
  path.add_rect({p0.x, p0.y, p1.x - p0.x, p1.y - p0.y});
  Stroke stroke;
  stroke.width = border->width;
  stroke.miter_limit = 4;
  if (border->dash) stroke.dash = Dash::make(*border->dash, 0);
  layer.stroke_path(path, Paint{Shader::solid(border->color)}, stroke, to_layer, clip);
}

}  // namespace pptd::render::chart
