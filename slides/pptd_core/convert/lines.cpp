#include "pptd_core/convert/lines.hpp"

#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {

std::string dash_style(const std::optional<std::string_view>& val) {
  if (!val || *val == "solid") return "solid";
  std::string low(*val);
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return low.find("dot") != std::string::npos ? "dot" : "dash";
}

std::optional<YamlValue> convert_line_border(const std::vector<XmlNode>& siblings, const ThemeColors& colors) {
  const XmlNode* ln = nullptr;
  for (const XmlNode& n : siblings) {
    if (local_name(n.name) == "ln") {
      ln = &n;
      break;
    }
  }
  if (!ln || find_child(*ln, "noFill")) return std::nullopt;
  auto color = resolve_color_below(*ln, colors);
  if (!color) return std::nullopt;
  std::optional<std::string_view> dash;
  if (const XmlNode* p = find_child(*ln, "prstDash")) dash = node_attr(*p, "val");
  double w = 12700;
  if (auto wt = node_attr(*ln, "w")) {
    if (auto v = parse_decimal(*wt)) w = *v;
  }
  YamlValue border = YamlValue::mapping();
  border.set("style", YamlValue::string(dash_style(dash)));
  border.set("width", number_value(w / 12700.0));
  border.set("color", YamlValue::string(*color));
  return border;
}

}  // namespace pptd::convert
