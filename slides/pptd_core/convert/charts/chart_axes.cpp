#include "pptd_core/convert/charts/chart_axes.hpp"

#include "pptd_core/convert/charts/chart_styles.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert::charts {

namespace {

bool axis_position_is(const XmlNode& axis, std::string_view position) {
  const XmlNode* pos = find_child(axis, "axPos");
  return pos && node_attr(*pos, "val") == std::optional<std::string_view>(position);
}

std::optional<double> first_axis_id(const XmlNode& axis) {
  const XmlNode* id = find_child(axis, "axId");
  return id ? read_val_number(*id) : std::nullopt;
}

void append_pairs(YamlValue& to, const YamlValue& from) {
  for (const YamlPair& p : from.pairs()) to.set(p.key.as_string(), p.value);
}

}  // namespace

std::optional<double> read_value_axis_id(const XmlNode& chart_type) {
  bool seen_first = false;
  for (const XmlNode& c : chart_type.children) {
    if (local_name(c.name) != "axId") continue;
    if (seen_first) return read_val_number(c);
    seen_first = true;
  }
  return std::nullopt;
}

ChartAxes select_chart_axes(const XmlNode& plot_area, const XmlNode& lead, std::string_view chart_kind,
                            bool horizontal) {
  const XmlNode* category = find_child(plot_area, "catAx");
  std::vector<const XmlNode*> value_axes = find_children(plot_area, "valAx");
  const XmlNode* bottom = nullptr;
  for (const XmlNode* a : value_axes) {
    if (axis_position_is(*a, "b")) {
      bottom = a;
      break;
    }
  }
  const XmlNode* value = nullptr;
  if (auto id = read_value_axis_id(lead)) {
    for (const XmlNode* a : value_axes) {
      if (first_axis_id(*a) == id) {
        value = a;
        break;
      }
    }
  }
  if (!value && !value_axes.empty()) value = value_axes.front();

  ChartAxes axes;
  if (chart_kind == "scatter" || chart_kind == "bubble") {
    axes.x = bottom;
    axes.y = value;
  } else if (horizontal) {
    axes.x = value;
    axes.y = category;
  } else {
    axes.x = category;
    axes.y = value;
  }
  for (const XmlNode* a : value_axes) {
    if (axis_position_is(*a, "r")) {
      axes.right = a;
      break;
    }
  }
  return axes;
}

std::optional<double> read_right_axis_id(const XmlNode& plot_area) {
  for (const XmlNode& c : plot_area.children) {
    if (local_name(c.name) == "valAx" && axis_position_is(c, "r")) return first_axis_id(c);
  }
  return std::nullopt;
}

std::optional<YamlValue> convert_axis_line(const std::vector<XmlNode>& sp_pr_children, const ThemeColors& colors) {
  const XmlNode* ln = nullptr;
  for (const XmlNode& c : sp_pr_children) {
    if (local_name(c.name) == "ln") {
      ln = &c;
      break;
    }
  }
  if (!ln) return std::nullopt;
  if (find_child(*ln, "noFill")) return YamlValue::boolean(false);
  auto line = convert_chart_line(sp_pr_children, colors);
  if (!line) return std::nullopt;
  for (const XmlNode& c : ln->children) {
    std::string_view n = local_name(c.name);
    if (n != "headEnd" && n != "tailEnd") continue;
    auto type = node_attr(c, "type");
    if (type && *type != "none") {
      line->set("arrow", YamlValue::boolean(true));
      break;
    }
  }
  return line;
}

std::optional<YamlValue> convert_axis(const XmlNode* axis, const ThemeColors& colors) {
  if (!axis) return std::nullopt;
  YamlValue m = YamlValue::mapping();
  if (const XmlNode* del = find_child(*axis, "delete"); del && chart_flag_on(del)) {
    m.set("show", YamlValue::boolean(false));
  }
  if (const XmlNode* pos = find_child(*axis, "tickLblPos")) {
    if (node_attr(*pos, "val") == std::optional<std::string_view>("none")) m.set("label", YamlValue::boolean(false));
  }
  if (const XmlNode* tx = find_descendant(*axis, "txPr")) {
    if (auto style = read_chart_text_style(*tx, colors)) m.set("label", std::move(*style));
  }
  if (const XmlNode* sp_pr = find_child(*axis, "spPr")) {
    m.set("axisLine", convert_axis_line(sp_pr->children, colors).value_or(YamlValue::boolean(false)));
  }
  if (const XmlNode* grid = find_child(*axis, "majorGridlines")) {
    std::optional<YamlValue> line;
    if (const XmlNode* sp_pr = find_child(*grid, "spPr")) line = convert_axis_line(sp_pr->children, colors);
    m.set("gridLine", line.value_or(YamlValue::boolean(true)));
  }
  if (const XmlNode* scaling = find_child(*axis, "scaling")) {
    for (std::string_view end : {"min", "max"}) {
      if (const XmlNode* e = find_child(*scaling, end)) {
        if (auto v = read_val_number(*e)) m.set(end, number_value(*v));
      }
    }
    // Categories listed top to bottom (a horizontal bar chart's usual order) or
    // values counting down.
    if (const XmlNode* o = find_child(*scaling, "orientation")) {
      if (node_attr(*o, "val") == std::optional<std::string_view>("maxMin")) m.set("reverse", YamlValue::boolean(true));
    }
    if (const XmlNode* b = find_child(*scaling, "logBase")) {
      // The file format allows bases from 2 to 1000.
      if (auto v = read_val_number(*b); v && *v >= 2 && *v <= 1000) m.set("logBase", number_value(*v));
    }
  }
  if (const XmlNode* fmt = find_child(*axis, "numFmt")) {
    if (auto code = node_attr(*fmt, "formatCode")) m.set("numberFormat", YamlValue::string(std::string(*code)));
  }
  if (auto title = convert_chart_title(*axis, colors)) m.set("title", std::move(*title));
  if (m.pairs().empty()) return std::nullopt;
  return m;
}

YamlValue convert_legend(const XmlNode& chart, const ThemeColors& colors) {
  const XmlNode* legend = find_descendant(chart, "legend");
  if (!legend) return YamlValue::boolean(false);
  YamlValue m = YamlValue::mapping();
  m.set("show", YamlValue::boolean(true));
  if (const XmlNode* pos = find_child(*legend, "legendPos")) {
    if (auto v = node_attr(*pos, "val")) {
      std::string_view p = *v == "l" ? "left" : *v == "t" ? "top" : *v == "r" ? "right" : "bottom";
      m.set("position", YamlValue::string(std::string(p)));
    }
  }
  if (auto style = read_chart_text_style(*legend, colors)) append_pairs(m, *style);
  return m;
}

}  // namespace pptd::convert::charts
