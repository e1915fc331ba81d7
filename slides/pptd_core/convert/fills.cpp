#include "pptd_core/convert/fills.hpp"

#include <algorithm>

#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {

YamlValue yaml_mapping_of(std::initializer_list<std::pair<std::string_view, YamlValue>> pairs) {
  YamlValue m = YamlValue::mapping();
  for (const auto& [k, v] : pairs) m.set(k, v);
  return m;
}

std::optional<YamlValue> convert_solid_fill(const std::vector<XmlNode>& siblings, const ThemeColors& colors) {
  const XmlNode* fill = nullptr;
  for (const XmlNode& n : siblings) {
    if (local_name(n.name) == "solidFill") {
      fill = &n;
      break;
    }
  }
  if (!fill) return std::nullopt;
  const XmlNode* color = nullptr;
  for (std::string_view kind : color_element_kinds())
    if (!color) color = find_child(*fill, kind);
  if (!color) return std::nullopt;
  auto text = resolve_color_element(*color, colors);
  if (!text) return std::nullopt;
  return yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*text)}});
}

void put_placeholder_color(XmlNode& node, const XmlNode& color) {
  node.names_below = ~std::uint64_t{0};  // the searches must not skip the new colours
  for (XmlNode& c : node.children) {
    if (local_name(c.name) == "schemeClr" && node_attr(c, "val") == std::optional<std::string_view>("phClr")) {
      XmlNode replaced = color;
      for (XmlNode& modifier : c.children) replaced.children.push_back(std::move(modifier));
      replaced.names_below = ~std::uint64_t{0};
      c = std::move(replaced);
      continue;
    }
    put_placeholder_color(c, color);
  }
}

std::optional<YamlValue> theme_fill_style(const XmlNode& list, std::size_t index, const XmlNode* color,
                                          const ThemeColors& colors) {
  if (index < 1 || index > list.children.size()) return std::nullopt;
  XmlNode fill = list.children[index - 1];
  if (color) put_placeholder_color(fill, *color);
  const std::string_view kind = local_name(fill.name);
  XmlNode holder;
  holder.name = "spPr";
  holder.children.push_back(std::move(fill));
  if (kind == "gradFill") return convert_gradient_fill(holder, colors);
  if (kind == "solidFill") return convert_solid_fill(holder.children, colors);
  if (kind == "pattFill") return convert_pattern_fill(holder, colors);
  return std::nullopt;
}

namespace {

const XmlNode* find_gradient_outside_outlines(const XmlNode& node) {
  for (const XmlNode& c : node.children) {
    std::string_view n = local_name(c.name);
    if (n == "gradFill") return &c;
    if (n.substr(0, 2) == "ln") continue;  // ln, and a table cell's lnL, lnR, lnT, lnB
    if (const XmlNode* g = find_gradient_outside_outlines(c)) return g;
  }
  return nullptr;
}

}  // namespace

std::optional<YamlValue> convert_gradient_fill(const XmlNode& properties, const ThemeColors& colors,
                                               bool outline_gradient_fills) {
  const XmlNode* grad = find_child(properties, "gradFill");
  if (!grad) {
    // Another fill of the element's own wins, and an outline's gradient paints
    // the outline, never the inside.
    for (const XmlNode& c : properties.children) {
      std::string_view n = local_name(c.name);
      if (!outline_gradient_fills && (n == "noFill" || n == "solidFill" || n == "blipFill" || n == "pattFill"))
        return std::nullopt;
    }
    grad = outline_gradient_fills ? find_descendant(properties, "gradFill") : find_gradient_outside_outlines(properties);
  }
  if (!grad) return std::nullopt;
  const XmlNode* list = find_descendant(*grad, "gsLst");
  if (!list) return std::nullopt;
  YamlValue stops = YamlValue::sequence();
  for (const XmlNode* gs : find_children(*list, "gs")) {
    auto pos_text = node_attr(*gs, "pos");
    if (!pos_text) continue;
    auto pos = parse_decimal(*pos_text);
    if (!pos) continue;
    auto color = resolve_color_below(*gs, colors);
    if (!color) continue;
    stops.items().push_back(
        yaml_mapping_of({{"position", number_value(*pos / 100000.0)}, {"color", YamlValue::string(*color)}}));
  }
  if (stops.items().empty()) return std::nullopt;
  // Writers may list stops in any order; equal positions keep theirs.
  std::stable_sort(stops.items().begin(), stops.items().end(), [](const YamlValue& a, const YamlValue& b) {
    return a.find("position")->as_number().as_f64() < b.find("position")->as_number().as_f64();
  });
  YamlValue fill = YamlValue::mapping();
  fill.set("type", YamlValue::string("gradient"));
  fill.set("gradientType", YamlValue::string(find_child(*grad, "path") ? "radial" : "linear"));
  fill.set("stops", std::move(stops));
  if (const XmlNode* lin = find_child(*grad, "lin")) {
    if (auto ang = node_attr(*lin, "ang")) {
      if (auto a = parse_decimal(*ang)) fill.set("angle", number_value(*a / 60000.0));
    }
  }
  return fill;
}

std::optional<YamlValue> convert_pattern_fill(const XmlNode& properties, const ThemeColors& colors) {
  const XmlNode* patt = find_child(properties, "pattFill");
  if (!patt) return std::nullopt;
  // The format's defaults: a 5 % pattern in black on white.
  auto color = [&](std::string_view holder, const char* fallback) {
    const XmlNode* h = find_child(*patt, holder);
    std::optional<std::string> text = h ? resolve_color_below(*h, colors) : std::nullopt;
    if (!text) text = theme_color_reference(fallback, colors).value_or(fallback);
    return *text;
  };
  YamlValue fill = YamlValue::mapping();
  fill.set("type", YamlValue::string("pattern"));
  fill.set("pattern", YamlValue::string(std::string(node_attr(*patt, "prst").value_or("pct5"))));
  fill.set("color", YamlValue::string(color("fgClr", "#000000")));
  fill.set("backgroundColor", YamlValue::string(color("bgClr", "#FFFFFF")));
  return fill;
}

namespace {

GroupFill group_fill_of(const XmlNode& group, const ThemeColors& colors) {
  GroupFill g;
  const XmlNode* props = find_child(group, "grpSpPr");
  if (!props || props->children.empty()) return g;
  if (find_child(*props, "noFill")) {
    g.kind = GroupFill::Kind::NoFill;
    return g;
  }
  if (const XmlNode* solid = find_child(*props, "solidFill")) {
    if (auto c = resolve_color_below(*solid, colors)) {
      g.kind = GroupFill::Kind::Solid;
      g.color = *c;
    }
  }
  return g;
}

void walk_groups(const XmlNode& node, std::vector<GroupFill>& stack, GroupFillIndex& index,
                 const ThemeColors& colors) {
  for (const XmlNode& child : node.children) {
    std::string_view kind = local_name(child.name);
    if (kind == "grpSp") {
      stack.push_back(group_fill_of(child, colors));
      walk_groups(child, stack, index, colors);
      stack.pop_back();
    } else if (kind == "sp" || kind == "cxnSp") {
      if (const XmlNode* c = find_descendant(child, "cNvPr")) {
        if (auto name = node_attr(*c, "name")) index[std::string(*name)].push_back(stack);
      }
    } else {
      walk_groups(child, stack, index, colors);
    }
  }
}

}  // namespace

GroupFillIndex collect_group_fills(const XmlNode& root, const ThemeColors& colors) {
  GroupFillIndex index;
  const XmlNode* tree = find_descendant(root, "spTree");
  if (!tree) return index;
  std::vector<GroupFill> stack;
  walk_groups(*tree, stack, index, colors);
  return index;
}

}  // namespace pptd::convert
