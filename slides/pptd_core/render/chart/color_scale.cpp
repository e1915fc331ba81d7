#include "pptd_core/render/chart/color_scale.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_geometry.hpp"

namespace pptd::render::chart {

namespace {

constexpr float kBarLength = 140, kBarThickness = 20, kBarInset = 15;
constexpr float kKappa = 0.5523f;

}  // namespace

ColorScale read_color_scale(const YamlValue& series, const std::vector<double>& values, const YamlValue* theme) {
  const YamlValue* scale = yaml_get_mapping(series, "colorScale");
  const std::string* type = scale ? yaml_get_str(*scale, "type") : nullptr;
  const bool diverging = type && *type == "diverging";
  std::vector<Color> scheme;
  if (const auto* items = yaml_get_seq(series, "colorScheme")) {
    for (const YamlValue& item : *items) {
      const YamlValue& v = item.untagged();
      if (!v.is_string()) continue;
      if (auto c = parse_color(v.as_string(), theme)) scheme.push_back(*c);
    }
  }
  const Color blue = chart_palette_color(0, theme), green = chart_palette_color(1, theme), white{1, 1, 1, 1};
  double lo = INFINITY, hi = -INFINITY, magnitude = 0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    magnitude = std::max(magnitude, std::fabs(v));
  }
  const bool any = lo <= hi;

  ColorScale out;
  if (diverging) {
    if (scheme.size() >= 3) {
      out.stops.assign(scheme.begin(), scheme.begin() + 3);
    } else if (scheme.size() == 2) {
      out.stops = {scheme[0], scheme[1], blue};
    } else if (scheme.size() == 1) {
      out.stops = {scheme[0], white, blue};
    } else {
      out.stops = {green, white, blue};
    }
  } else if (scheme.size() >= 2) {
    out.stops = scheme;
  } else if (any && lo < 0 && hi > 0) {
    out.stops = {green, white, blue};
  } else {
    out.stops = {blue, green};
  }

  const auto* domain = scale ? yaml_get_seq(*scale, "domain") : nullptr;
  const std::vector<double> bounds = domain ? collect_numbers(*domain) : std::vector<double>{};
  if (bounds.size() >= 2) {
    out.min = bounds[0];
    out.max = bounds[1];
  } else if (values.empty()) {
    out.min = 0;
    out.max = 1;
  } else if (diverging) {
    out.min = -magnitude;
    out.max = magnitude;
  } else if (!any) {
    // Only NaN values: as if there were none.
    out.min = 0;
    out.max = 1;
  } else {
    out.min = lo;
    out.max = lo == hi ? lo + 1 : hi;
  }
  return out;
}

Color scale_color(const ColorScale& scale, double v) {
  if (v < scale.min || v > scale.max) return kOutOfScaleColor;
  if (std::isnan(v) && scale.max > scale.min) return kOutOfScaleColor;
  const std::size_t n = scale.stops.size();
  if (n == 0) return kOutOfScaleColor;
  if (n == 1) return scale.stops[0];
  const double span = scale.max - scale.min;
  double t = span <= 0 ? 0.5 : (v - scale.min) / span;
  t = std::isnan(t) ? 0.5 : std::clamp(t, 0.0, 1.0);
  const double p = t * double(n - 1);
  const std::size_t k = std::min(std::size_t(std::floor(p)), n - 2);
  const float f = float(p - double(k));
  const Color& a = scale.stops[k];
  const Color& b = scale.stops[k + 1];
  auto mix = [f](float x, float y) { return std::clamp(x + (y - x) * f, 0.0f, 1.0f); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

ColorbarSide colorbar_side(const YamlValue& series) {
  const YamlValue* bar = chart_get(series, "colorbar");
  if (!bar) return ColorbarSide::Right;
  if (bar->is_bool()) return bar->as_bool() ? ColorbarSide::Right : ColorbarSide::None;
  if (!bar->is_mapping()) return ColorbarSide::Right;
  if (const YamlValue* show = chart_get(*bar, "show"); show && show->is_bool() && !show->as_bool()) {
    return ColorbarSide::None;
  }
  const std::string* position = yaml_get_str(*bar, "position");
  if (position && *position == "top") return ColorbarSide::Top;
  if (position && *position == "left") return ColorbarSide::Left;
  if (position && *position == "bottom") return ColorbarSide::Bottom;
  return ColorbarSide::Right;
}

ColorbarBox colorbar_box(ColorbarSide side, float w, float h) {
  switch (side) {
    case ColorbarSide::Top:
      return {(w - kBarLength) / 2, kBarInset, kBarLength, kBarThickness};
    case ColorbarSide::Bottom:
      return {(w - kBarLength) / 2, h - kBarInset - kBarThickness, kBarLength, kBarThickness};
    case ColorbarSide::Left:
      return {kBarInset, (h - kBarLength) / 2, kBarThickness, kBarLength};
    case ColorbarSide::Right:
      return {w - kBarInset - kBarThickness, (h - kBarLength) / 2, kBarThickness, kBarLength};
    case ColorbarSide::None:
      break;
  }
  return {};
}

void draw_colorbar(Canvas& layer, const Transform& to_layer, ColorbarSide side, const std::vector<Color>& stops,
                   float w, float h) {
  if (side == ColorbarSide::None || stops.empty()) return;
  const ColorbarBox b = colorbar_box(side, w, h);
  std::vector<GradientStop> gradient;
  if (stops.size() == 1) {
    gradient = {{stops[0], 0}, {stops[0], 1}};
  } else {
    for (std::size_t i = 0; i < stops.size(); ++i) {
      gradient.push_back({stops[i], std::clamp(float(i) / float(stops.size() - 1), 0.0f, 1.0f)});
    }
  }
  const bool horizontal = side == ColorbarSide::Top || side == ColorbarSide::Bottom;
  const Point start = horizontal ? Point{b.x, b.y} : Point{b.x, b.y + kBarLength};
  const Point end = horizontal ? Point{b.x + kBarLength, b.y} : Point{b.x, b.y};
  auto shader = Shader::linear(start, end, std::move(gradient));
  if (!shader) return;

  const float r = std::min({3.0f, b.width / 2, b.height / 2});
  const float k = kKappa * r;
  const float x0 = b.x, y0 = b.y, x1 = b.x + b.width, y1 = b.y + b.height;
  Path path;
  path.move_to(x0 + r, y0);
  path.line_to(x1 - r, y0);
  path.cubic_to(x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
  path.line_to(x1, y1 - r);
  path.cubic_to(x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
  path.line_to(x0 + r, y1);
  path.cubic_to(x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
  path.line_to(x0, y0 + r);
  path.cubic_to(x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0);
  path.close();
  layer.fill_path(path, Paint{*shader}, FillRule::NonZero, to_layer, nullptr);
}

}  // namespace pptd::render::chart
