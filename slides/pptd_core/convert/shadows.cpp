#include "pptd_core/convert/shadows.hpp"

#include <cmath>

#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {

std::optional<YamlValue> convert_outer_shadow(const XmlNode& element, const ThemeColors& colors) {
  const XmlNode* shadow = find_descendant(element, "outerShdw");
  if (!shadow) return std::nullopt;
  auto number = [&](std::string_view name) {
    if (auto t = node_attr(*shadow, name)) {
      if (auto v = parse_decimal(*t)) return *v;
    }
    return 0.0;
  };
  double blur = number("blurRad");
  double dist = number("dist");
  double angle = number("dir") / 60000.0 * 0.017453292519943295;
  double x = round_to(dist / 12700.0 * std::cos(angle), 4);
  double y = round_to(dist / 12700.0 * std::sin(angle), 4);
  std::optional<std::string> color;
  for (std::string_view kind : color_element_kinds()) {
    if (const XmlNode* e = find_descendant(*shadow, kind)) {
      color = resolve_color_element(*e, colors);
      break;
    }
  }
  YamlValue out = YamlValue::mapping();
  out.set("blur", number_value(round_to(blur / 12700.0, 4)));
  out.set("color", YamlValue::string(color.value_or("#000000")));
  if (x != 0 || y != 0) out.set("offset", YamlValue::sequence({number_value(x), number_value(y)}));
  return out;
}

}  // namespace pptd::convert
