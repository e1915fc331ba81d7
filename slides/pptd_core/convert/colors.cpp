#include "pptd_core/convert/colors.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/number.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/geometry/hsl_color.hpp"

namespace pptd::convert {

const std::array<std::string_view, 12>& standard_color_names() {
  static const std::array<std::string_view, 12> names{"dk1",     "lt1",     "dk2",     "lt2",
                                                      "accent1", "accent2", "accent3", "accent4",
                                                      "accent5", "accent6", "hlink",   "folHlink"};
  return names;
}

std::optional<double> read_val_number(const XmlNode& element) {
  auto v = node_attr(element, "val");
  if (!v) return std::nullopt;
  return parse_decimal(*v);
}

namespace {

std::string_view alias_of(std::string_view name) {
  if (name == "bg1") return "lt1";
  if (name == "tx1") return "dk1";
  if (name == "bg2") return "lt2";
  if (name == "tx2") return "dk2";
  return name;
}

void append_hex_byte(std::string& out, int v) {
  static const char* digits = "0123456789ABCDEF";
  out += digits[(v >> 4) & 15];
  out += digits[v & 15];
}

int channel_byte(double c) {
  if (std::isnan(c)) return 0;
  double r = std::round(c);
  if (r < 0) return 0;
  if (r > 255) return 255;
  return static_cast<int>(r);
}

bool same_color(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

namespace {

// sRGB transfer curve, channel 0..255 to linear light 0..1 and back.
double to_linear(double c) {
  double v = c / 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double from_linear(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

// Modifiers of the HSL form, each value' = value * mod + off (hue in turns).
struct HslChange {
  double hue_mod = 1, hue_off = 0, sat_mod = 1, sat_off = 0, lum_mod = 1, lum_off = 0;
};

// On channels 0..255; hue wraps around, saturation and lightness stay in 0..1.
void change_hsl(double (&rgb)[3], const HslChange& k) {
  for (double c : rgb)
    if (!std::isfinite(c)) return;
  Hsl hsl = rgb_to_hsl(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255);
  auto finite_or = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  double h = finite_or(hsl.h * k.hue_mod + k.hue_off, hsl.h);
  hsl.h = h - std::floor(h);
  hsl.s = std::clamp(finite_or(hsl.s * k.sat_mod + k.sat_off, hsl.s), 0.0, 1.0);
  hsl.l = std::clamp(hsl.l * k.lum_mod + k.lum_off, 0.0, 1.0);
  if (!std::isfinite(hsl.l)) hsl.l = 0;
  const auto out = hsl_to_rgb(hsl);
  for (int i = 0; i < 3; ++i) rgb[i] = out[static_cast<std::size_t>(i)] * 255;
}

}  // namespace

std::optional<std::string> resolve_color_element(const XmlNode& element, const ThemeColors& colors) {
  std::string_view kind = local_name(element.name);
  std::string base;
  if (kind == "srgbClr") {
    auto v = node_attr(element, "val");
    if (!v) return std::nullopt;
    base = "#" + std::string(*v);
  } else if (kind == "sysClr") {
    auto v = node_attr(element, "lastClr");
    if (!v) return std::nullopt;
    base = "#" + std::string(*v);
  } else if (kind == "prstClr") {
    auto v = node_attr(element, "val");
    auto hex = v ? preset_color_hex(*v) : std::nullopt;
    if (!hex) return std::nullopt;
    base = "#" + std::string(*hex);
  } else if (kind == "schemeClr") {
    auto v = node_attr(element, "val");
    if (!v) return std::nullopt;
    auto it = colors.find(std::string(*v));
    if (it == colors.end()) it = colors.find(std::string(alias_of(*v)));
    if (it == colors.end()) return "$" + std::string(*v);
    base = it->second;
  } else {
    return std::nullopt;
  }
  if (base.size() < 7 || base[0] != '#') return std::nullopt;
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    int hi = base::hexDigitValue(base[1 + 2 * static_cast<std::size_t>(i)]);
    int lo = base::hexDigitValue(base[2 + 2 * static_cast<std::size_t>(i)]);
    if (hi < 0 || lo < 0) return std::nullopt;
    rgb[i] = hi * 16 + lo;
  }
  // The first modifier of each name among the direct children, found in one pass.
  enum { Shade, Tint, LumMod, LumOff, HueMod, HueOff, SatMod, SatOff, Count };
  static constexpr std::string_view kNames[Count] = {"shade", "tint", "lumMod", "lumOff",
                                                     "hueMod", "hueOff", "satMod", "satOff"};
  const XmlNode* found[Count] = {};
  for (const XmlNode& c : element.children) {
    const std::string_view n = local_name(c.name);
    for (int k = 0; k < Count; ++k) {
      if (!found[k] && n == kNames[k]) found[k] = &c;
    }
  }
  auto value = [&](int k, double divisor) -> std::optional<double> {
    if (!found[k]) return std::nullopt;
    auto v = read_val_number(*found[k]);
    if (!v) return std::nullopt;
    return *v / divisor;
  };
  auto shade = value(Shade, 100000), tint = value(Tint, 100000);
  auto lum_mod = value(LumMod, 100000), lum_off = value(LumOff, 100000);
  // Shade mixes with black and tint with white, both in linear light: a tint
  // keeps that share of the colour (tint 0 is white), as office suites show it.
  if (shade || tint) {
    for (double& c : rgb) {
      double v = to_linear(c);
      if (shade) v *= *shade;
      if (tint) v = v * *tint + (1 - *tint);
      c = from_linear(v);
    }
  }
  // Hue, saturation and luminance modifiers act on the HSL form, as the format
  // defines them (a diagram's colour variations step the hue of each item).
  auto hue_mod = value(HueMod, 100000), hue_off = value(HueOff, 60000.0 * 360.0);
  auto sat_mod = value(SatMod, 100000), sat_off = value(SatOff, 100000);
  if (lum_mod || lum_off || hue_mod || hue_off || sat_mod || sat_off) {
    change_hsl(rgb, {hue_mod.value_or(1.0), hue_off.value_or(0.0), sat_mod.value_or(1.0), sat_off.value_or(0.0),
                     lum_mod.value_or(1.0), lum_off.value_or(0.0)});
  }
  std::string out = "#";
  for (double c : rgb) append_hex_byte(out, channel_byte(c));
  double opacity = read_alpha(element).value_or(1.0);
  if (opacity >= 1) {
    if (auto ref = theme_color_reference(out, colors)) return ref;
    return out;
  }
  append_hex_byte(out, channel_byte(opacity * 255));
  return out;
}

const std::array<std::string_view, 4>& color_element_kinds() {
  static const std::array<std::string_view, 4> kinds{"srgbClr", "sysClr", "schemeClr", "prstClr"};
  return kinds;
}

std::optional<std::string> resolve_color_below(const XmlNode& node, const ThemeColors& colors) {
  for (std::string_view kind : color_element_kinds()) {
    if (const XmlNode* e = find_descendant(node, kind)) return resolve_color_element(*e, colors);
  }
  return std::nullopt;
}

std::optional<double> read_alpha(const XmlNode& element) {
  if (const XmlNode* a = find_descendant(element, "alpha")) {
    if (auto v = read_val_number(*a)) return *v / 100000.0;
  }
  for (std::string_view kind : {"alphaModFix", "alphaMod"}) {
    if (const XmlNode* a = find_descendant(element, kind)) {
      if (auto amt = node_attr(*a, "amt")) {
        if (auto v = parse_decimal(*amt)) return *v / 100000.0;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> theme_color_reference(std::string_view color, const ThemeColors& theme) {
  const auto& colors = written_colors(theme);
  const auto& standard = standard_color_names();
  for (std::string_view name : standard) {
    auto it = colors.find(std::string(name));
    if (it != colors.end() && same_color(it->second, color)) return "$" + it->first;
  }
  for (const auto& [name, value] : colors) {
    if (std::find(standard.begin(), standard.end(), name) != standard.end()) continue;
    if (same_color(value, color)) return "$" + name;
  }
  return std::nullopt;
}

namespace {

// Whether the text holds a tag whose local name is the name; most slides have
// no colour mapping of their own and need no tree to say so.
bool mentions_tag(std::string_view text, std::string_view name) {
  // memmem rather than find: find stops at every byte that starts the name, and
  // a slide holds hundreds of thousands of those.
  const auto next = [&](std::size_t from) -> std::size_t {
    if (from > text.size()) return std::string_view::npos;
    const void* p = ::memmem(text.data() + from, text.size() - from, name.data(), name.size());
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
  };
  for (std::size_t at = next(0); at != std::string_view::npos; at = next(at + 1)) {
    if (at == 0 || (text[at - 1] != '<' && text[at - 1] != ':')) continue;
    std::size_t end = at + name.size();
    if (end < text.size() && std::string_view(" \t\r\n/>").find(text[end]) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void apply_color_map_override(ColorMap& map, std::string_view part_text) {
  if (!mentions_tag(part_text, "overrideClrMapping") && !mentions_tag(part_text, "clrMap")) return;
  auto root = parse_xml_part(part_text);
  if (!root) return;
  const XmlNode* e = local_name(root->name) == "overrideClrMapping" ? &*root
                                                                      : find_descendant(*root, "overrideClrMapping");
  if (!e) e = local_name(root->name) == "clrMap" ? &*root : find_descendant(*root, "clrMap");
  if (!e) return;
  for (std::string_view name : {"bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "accent3", "accent4", "accent5",
                                "accent6"}) {
    if (auto v = node_attr(*e, name)) map[std::string(name)] = std::string(*v);
  }
}

ColorMap read_color_map(std::string_view slide_text, const std::optional<std::string>& layout_text,
                        const std::optional<std::string>& master_text) {
  ColorMap map{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
  if (master_text) apply_color_map_override(map, *master_text);
  if (layout_text) apply_color_map_override(map, *layout_text);
  apply_color_map_override(map, slide_text);
  return map;
}

std::string color_map_key(const ColorMap& map) {
  std::string out;
  for (const auto& [name, value] : map) {
    if (!out.empty()) out += ',';
    out += name + "=" + value;
  }
  return out;
}

}  // namespace pptd::convert
