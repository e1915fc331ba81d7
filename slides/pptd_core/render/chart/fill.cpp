#include "pptd_core/render/chart/fill.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render::chart {

namespace {

bool unit(float v) { return v >= 0 && v <= 1; }

Color fade_color(Color c, float k) {
  if (!unit(c.r) || !unit(c.g) || !unit(c.b)) return c;
  const float a = c.a * k;
  if (std::isnan(a)) return c;
  c.a = std::clamp(a, 0.0f, 1.0f);
  return c;
}

std::vector<GradientStop> paint_stops(const std::vector<ChartGradientStop>& stops) {
  std::vector<GradientStop> out;
  out.reserve(stops.size());
  for (const auto& s : stops) {
    const float p = std::isfinite(s.position) ? std::clamp(s.position, 0.0f, 1.0f) : 0.0f;
    out.push_back({s.color, p});
  }
  return out;
}

}  // namespace

std::vector<ChartGradientStop> read_gradient_stops(const std::vector<YamlValue>& items, const YamlValue* theme) {
  std::vector<ChartGradientStop> stops;
  for (const YamlValue& raw : items) {
    const YamlValue& item = raw.untagged();
    if (!item.is_mapping()) continue;
    const std::string* text = yaml_get_str(item, "color");
    if (!text) continue;
    auto color = parse_color(*text, theme);
    if (!color) continue;
    const double pos = yaml_as_f64(yaml_lookup(item, "position")).value_or(0.0);
    float p = float(pos);
    p = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
    stops.push_back({p, *color});
  }
  return stops;
}

ChartFill read_chart_fill(const YamlValue* raw, const Color& c, const YamlValue* theme) {
  if (!raw) return SolidFill{c};
  const YamlValue& value = raw->untagged();
  if (value.is_string()) return SolidFill{parse_color(value.as_string(), theme).value_or(c)};
  if (!value.is_mapping()) return SolidFill{c};
  const std::string* type = yaml_get_str(value, "type");
  if (!type) return SolidFill{c};
  if (*type == "solid") {
    const std::string* color = yaml_get_str(value, "color");
    return SolidFill{color ? parse_color(*color, theme).value_or(c) : c};
  }
  if (*type == "gradient") {
    const auto* items = yaml_get_seq(value, "stops");
    if (!items) return SolidFill{c};
    auto stops = read_gradient_stops(*items, theme);
    if (stops.empty()) return SolidFill{c};
    const std::string* kind = yaml_get_str(value, "gradientType");
    if (kind && *kind == "radial") return RadialFill{std::move(stops)};
    return LinearFill{std::move(stops), yaml_as_f64(yaml_lookup(value, "angle")).value_or(0.0)};
  }
  return SolidFill{c};
}

ChartFill fade_chart_fill(const ChartFill& fill, float k) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) return SolidFill{fade_color(solid->color, k)};
  ChartFill out = fill;
  std::visit(
      [k](auto& f) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(f)>, SolidFill>) {
          for (auto& s : f.stops) s.color = fade_color(s.color, k);
        }
      },
      out);
  return out;
}

std::optional<Paint> chart_fill_paint(const ChartFill& fill, float w, float h) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) return Paint{Shader::solid(solid->color)};
  if (const auto* linear = std::get_if<LinearFill>(&fill)) {
    if (linear->stops.empty()) return std::nullopt;
    const double theta = linear->angle * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const Point start{float(w * (0.5 - c / 2)), float(h * (0.5 - s / 2))};
    const Point end{float(w * (0.5 + c / 2)), float(h * (0.5 + s / 2))};
    auto shader = Shader::linear(start, end, paint_stops(linear->stops));
    if (!shader) return std::nullopt;
    return Paint{*shader};
  }
  const auto& radial = std::get<RadialFill>(fill);
  if (radial.stops.empty()) return std::nullopt;
  const Point centre{w / 2, h / 2};
  auto shader = Shader::radial(centre, 0, centre, std::min(w, h) / 2, paint_stops(radial.stops));
  if (!shader) return std::nullopt;
  return Paint{*shader};
}

}  // namespace pptd::render::chart
