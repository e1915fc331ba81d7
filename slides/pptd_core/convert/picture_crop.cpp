#include "pptd_core/convert/picture_crop.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {

namespace {

// Insets of a rectangle element as fractions (l, t, r, b), absent ones 0.
std::array<double, 4> insets(const XmlNode* rect) {
  std::array<double, 4> out{0, 0, 0, 0};
  if (!rect) return out;
  const char* names[4] = {"l", "t", "r", "b"};
  for (int i = 0; i < 4; ++i) {
    auto t = node_attr(*rect, names[i]);
    auto v = t ? parse_decimal(*t) : std::nullopt;
    if (v && std::isfinite(*v)) out[i] = *v / 100000.0;
  }
  return out;
}

// A stretch into part of the box (fillRect) as the crop that places the picture
// there: the shown part of the picture (srcRect) spans the inset box, so the box
// shows that much more of it on each side, negative insets of empty margin.
std::optional<YamlValue> stretched_crop(const XmlNode& blip_fill, const XmlNode* src_rect) {
  const XmlNode* stretch = find_child(blip_fill, "stretch");
  const XmlNode* fill_rect = stretch ? find_child(*stretch, "fillRect") : nullptr;
  const std::array<double, 4> f = insets(fill_rect);
  if (f == std::array<double, 4>{0, 0, 0, 0}) return std::nullopt;
  const std::array<double, 4> c = insets(src_rect);
  const double box_w = 1 - f[0] - f[2], box_h = 1 - f[1] - f[3];
  if (!(box_w > 0) || !(box_h > 0)) return std::nullopt;
  const double shown_w = 1 - c[0] - c[2], shown_h = 1 - c[1] - c[3];
  YamlValue crop = YamlValue::mapping();
  crop.set("left", number_value(c[0] - f[0] * shown_w / box_w));
  crop.set("top", number_value(c[1] - f[1] * shown_h / box_h));
  crop.set("right", number_value(c[2] - f[2] * shown_w / box_w));
  crop.set("bottom", number_value(c[3] - f[3] * shown_h / box_h));
  return crop;
}

std::optional<std::string> first_color(const XmlNode& holder, const ThemeColors& colors) {
  for (const XmlNode& c : holder.children) {
    if (auto text = resolve_color_element(c, colors)) return text;
  }
  return std::nullopt;
}

std::optional<double> amount(const XmlNode& node, const char* name) {
  auto t = node_attr(node, name);
  auto v = t ? parse_decimal(*t) : std::nullopt;
  if (v && std::isfinite(*v)) return *v / 100000.0;
  return std::nullopt;
}

// The blip's own effects in the order the deck gives them; the colours inside a
// colour change or duotone say nothing about the picture's opacity.
YamlValue blip_recolor(const XmlNode& blip, const ThemeColors& colors, std::optional<double>& opacity) {
  YamlValue steps = YamlValue::sequence();
  auto step = [&](const char* type) {
    steps.items().push_back(yaml_mapping_of({{"type", YamlValue::string(type)}}));
    return &steps.items().back();
  };
  for (const XmlNode& e : blip.children) {
    const std::string_view kind = local_name(e.name);
    if (kind == "alphaModFix") {
      opacity = amount(e, "amt").value_or(1.0) * opacity.value_or(1.0);
    } else if (kind == "clrChange") {
      const XmlNode* from = find_child(e, "clrFrom");
      const XmlNode* to = find_child(e, "clrTo");
      auto f = from ? first_color(*from, colors) : std::nullopt;
      auto t = to ? first_color(*to, colors) : std::nullopt;
      if (!f || !t) continue;
      YamlValue* s = step("colorChange");
      s->set("from", YamlValue::string(*f));
      s->set("to", YamlValue::string(*t));
    } else if (kind == "duotone") {
      std::vector<std::string> ends;
      for (const XmlNode& c : e.children) {
        if (auto text = resolve_color_element(c, colors)) ends.push_back(*text);
      }
      if (ends.size() != 2) continue;
      YamlValue* s = step("duotone");
      s->set("dark", YamlValue::string(ends[0]));
      s->set("light", YamlValue::string(ends[1]));
    } else if (kind == "grayscl") {
      step("grayscale");
    } else if (kind == "biLevel") {
      step("biLevel")->set("threshold", number_value(amount(e, "thresh").value_or(0.5)));
    } else if (kind == "lum") {
      YamlValue* s = step("luminance");
      s->set("brightness", number_value(amount(e, "bright").value_or(0)));
      s->set("contrast", number_value(amount(e, "contrast").value_or(0)));
    }
  }
  return steps;
}

}  // namespace

YamlValue convert_picture_crop(const XmlNode& blip_fill, const XmlNode& blip, const ThemeColors& colors) {
  YamlValue out = YamlValue::mapping();
  std::optional<double> opacity;
  YamlValue recolor = blip_recolor(blip, colors, opacity);
  if (opacity) out.set("opacity", number_value(*opacity));
  if (!recolor.items().empty()) out.set("recolor", std::move(recolor));
  auto fit = [&](const char* mode) { out.set("fit", yaml_mapping_of({{"mode", YamlValue::string(mode)}})); };
  const XmlNode* rect = find_descendant(blip_fill, "srcRect");
  if (const XmlNode* tile = find_child(blip_fill, "tile")) {
    // Tiles of the picture at its own size times the scale, from the aligned corner
    // moved by the offset (EMU to points).
    auto number = [&](const char* name, double fallback) {
      auto t = node_attr(*tile, name);
      auto v = t ? parse_decimal(*t) : std::nullopt;
      return v && std::isfinite(*v) ? *v : fallback;
    };
    YamlValue m = yaml_mapping_of({{"mode", YamlValue::string("tile")}});
    m.set("scaleX", number_value(number("sx", 100000) / 100000));
    m.set("scaleY", number_value(number("sy", 100000) / 100000));
    m.set("offsetX", number_value(number("tx", 0) / 12700));
    m.set("offsetY", number_value(number("ty", 0) / 12700));
    m.set("align", YamlValue::string(std::string(node_attr(*tile, "algn").value_or("tl"))));
    m.set("flip", YamlValue::string(std::string(node_attr(*tile, "flip").value_or("none"))));
    out.set("fit", std::move(m));
    return out;
  }
  if (auto stretched = stretched_crop(blip_fill, rect)) {
    out.set("crop", std::move(*stretched));
    return out;
  }
  if (!rect) {
    fit("fill");
    return out;
  }
  std::optional<double> side[4];
  const char* names[4] = {"l", "t", "r", "b"};
  for (int i = 0; i < 4; ++i) {
    if (auto t = node_attr(*rect, names[i])) {
      if (auto v = parse_decimal(*t)) side[i] = *v / 100000.0;
    }
  }
  double L = side[0].value_or(0), T = side[1].value_or(0), R = side[2].value_or(0), B = side[3].value_or(0);
  auto near_zero = [](const std::optional<double>& v) { return !v || std::fabs(*v) < 0.00001; };
  if (T == 0 && B == 0 && L < 0 && R < 0 && std::fabs(L - R) < 0.00001) {
    fit("contain");
  } else if (L == 0 && R == 0 && T < 0 && B < 0 && std::fabs(T - B) < 0.00001) {
    fit("contain");
  } else if ((T == 0 && B == 0 && L > 0 && R > 0 && std::fabs(L - R) < 0.00001) ||
             (L == 0 && R == 0 && T > 0 && B > 0 && std::fabs(T - B) < 0.00001)) {
    fit("cover");
  } else if (near_zero(side[0]) && near_zero(side[1]) && near_zero(side[2]) && near_zero(side[3])) {
    fit("fill");
  } else {
    YamlValue crop = YamlValue::mapping();
    const char* keys[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
      if (side[i]) crop.set(keys[i], number_value(*side[i]));
    }
    out.set("crop", std::move(crop));
  }
  return out;
}

}  // namespace pptd::convert
