#include "pptd_core/render/fills.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render {
namespace {

std::optional<Paint> gradient_paint(const YamlValue& fill, const YamlValue* theme, bool element_radius, float w,
                                    float h) {
  auto read = read_gradient_stops(fill, theme);
  if (!read) return std::nullopt;
  std::vector<GradientStop> stops = std::move(*read);
  const std::string* kind = yaml_get_str(fill, "gradientType");
  std::optional<Shader> shader;
  if (kind && *kind == "radial") {
    const Point c{w * 0.5f, h * 0.5f};
    const float r = element_radius ? 0.3f * std::min(w, h) : std::sqrt((w * 0.5f) * (w * 0.5f) + (h * 0.5f) * (h * 0.5f));
    shader = Shader::radial(c, 0, c, r, std::move(stops));
  } else {
    const double angle = yaml_as_f64(yaml_lookup(fill, "angle")).value_or(0.0);
    const float theta = static_cast<float>(angle * M_PI / 180.0);
    const float c = std::cos(theta), s = std::sin(theta);
    const float len = (w * std::fabs(c) + h * std::fabs(s)) * 0.5f;
    shader = Shader::linear({w * 0.5f - c * len, h * 0.5f - s * len}, {w * 0.5f + c * len, h * 0.5f + s * len},
                            std::move(stops));
  }
  if (!shader) return std::nullopt;
  return Paint{std::move(*shader)};
}

}  // namespace

std::optional<std::vector<GradientStop>> read_gradient_stops(const YamlValue& fill, const YamlValue* theme) {
  const auto* items = yaml_get_seq(fill, "stops");
  if (!items || items->empty()) return std::nullopt;
  std::vector<GradientStop> stops;
  for (const YamlValue& item : *items) {
    if (!item.untagged().is_mapping()) return std::nullopt;
    double pos = yaml_as_f64(yaml_lookup(item, "position")).value_or(0.0);
    pos = pos < 0 ? 0 : pos > 1 ? 1 : pos;
    float p = static_cast<float>(pos);
    p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
    const std::string* text = yaml_get_str(item, "color");
    if (!text) return std::nullopt;
    auto color = parse_color(*text, theme);
    if (!color) return std::nullopt;
    stops.push_back({*color, p});
  }
  return stops;
}

std::optional<Paint> parse_fill_paint(const YamlValue& fill, const YamlValue* theme, bool element_radius, float width,
                                      float height) {
  const std::string* type = yaml_get_str(fill, "type");
  if (!type) return std::nullopt;
  if (*type == "solid") {
    const std::string* text = yaml_get_str(fill, "color");
    if (!text) return std::nullopt;
    auto color = parse_color(*text, theme);
    if (!color) return std::nullopt;
    return Paint{Shader::solid(*color)};
  }
  if (*type == "gradient") return gradient_paint(fill, theme, element_radius, width, height);
  if (*type == "pattern") {
    const std::string* name = yaml_get_str(fill, "pattern");
    auto bits = name ? preset_pattern_bits(*name) : std::nullopt;
    const std::string* fg = yaml_get_str(fill, "color");
    const std::string* bg = yaml_get_str(fill, "backgroundColor");
    auto foreground = fg ? parse_color(*fg, theme) : std::nullopt;
    auto background = bg ? parse_color(*bg, theme) : std::optional<Color>(Color{1, 1, 1, 1});
    if (!bits || !foreground || !background) return std::nullopt;
    return Paint{Shader::hatch({*bits, *foreground, *background})};
  }
  return std::nullopt;
}

std::optional<std::string> read_image_fit(const YamlValue& fill) {
  // A tagged `fit` counts as absent; only the mode inside a mapping is looked through.
  const YamlValue* fit = fill.untagged().find("fit");
  if (!fit) return std::nullopt;
  if (fit->is_string()) return fit->as_string();
  if (fit->is_mapping()) {
    if (const std::string* mode = yaml_get_str(*fit, "mode")) return *mode;
  }
  return std::nullopt;
}

std::optional<ImageFill> read_image_fill(const YamlValue& fill) {
  const std::string* type = yaml_get_str(fill, "type");
  const std::string* src = yaml_get_str(fill, "src");
  if (!type || *type != "image" || !src) return std::nullopt;
  ImageFill out;
  out.src = *src;
  out.fit = read_image_fit(fill).value_or("fill");
  out.crop = read_image_crop(fill);
  if (auto o = yaml_as_f64(yaml_lookup(fill, "opacity"))) out.opacity = static_cast<float>(*o);
  if (out.fit == "tile") {
    ImageTile tile;
    const YamlValue* fit = fill.untagged().find("fit");
    auto number = [&](const char* key, float fallback) {
      auto v = yaml_as_f64(yaml_lookup(*fit, key));
      return v && std::isfinite(*v) ? static_cast<float>(*v) : fallback;
    };
    tile.scale_x = number("scaleX", 1);
    tile.scale_y = number("scaleY", 1);
    tile.offset_x = number("offsetX", 0);
    tile.offset_y = number("offsetY", 0);
    if (const std::string* a = yaml_get_str(*fit, "align")) tile.align = *a;
    if (const std::string* f = yaml_get_str(*fit, "flip")) tile.flip = *f;
    out.tile = std::move(tile);
  }
  return out;
}

}  // namespace pptd::render
