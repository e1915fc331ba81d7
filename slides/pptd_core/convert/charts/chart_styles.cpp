#include "pptd_core/convert/charts/chart_styles.hpp"

#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert::charts {

namespace {

const XmlNode* text_properties(const XmlNode& element) {
  if (const XmlNode* r = find_descendant(element, "rPr")) return r;
  return find_descendant(element, "defRPr");
}

void append_pairs(YamlValue& to, const YamlValue& from) {
  for (const YamlPair& p : from.pairs()) to.set(p.key.as_string(), p.value);
}

// The texts of every t below the node, in document order.
void append_run_texts(const XmlNode& node, std::string& out) {
  for (const XmlNode& c : node.children) {
    if (local_name(c.name) == "t") out += c.text;
    append_run_texts(c, out);
  }
}

}  // namespace

bool chart_flag_on(const XmlNode* flag) {
  if (!flag) return false;
  auto v = node_attr(*flag, "val");
  return !v || *v == "true" || *v == "on" || *v == "1";
}

std::optional<YamlValue> convert_chart_fill(const XmlNode& element, const ThemeColors& colors) {
  if (find_child(element, "noFill")) return std::nullopt;
  if (auto solid = convert_solid_fill(element.children, colors)) return solid;
  // A chart series drawn as a line takes its colour from the line's gradient.
  return convert_gradient_fill(element, colors, true);
}

std::optional<YamlValue> series_fill_value(const XmlNode& sp_pr, const ThemeColors& colors) {
  auto fill = convert_chart_fill(sp_pr, colors);
  if (!fill) return std::nullopt;
  const YamlValue* type = fill->find("type");
  if (type && type->is_string() && type->as_string() == "solid") {
    const YamlValue* color = fill->find("color");
    if (!color) return std::nullopt;
    return *color;
  }
  return fill;
}

std::optional<YamlValue> convert_chart_line(const std::vector<XmlNode>& sp_pr_children, const ThemeColors& colors) {
  // Chart outlines follow the shape outline rules; a line whose colour comes
  // only from the chart style has no colour here and is not written.
  return convert_line_border(sp_pr_children, colors);
}

std::optional<YamlValue> read_chart_text_style(const XmlNode& element, const ThemeColors& colors) {
  const XmlNode* props = text_properties(element);
  if (!props) return std::nullopt;
  YamlValue style = YamlValue::mapping();
  if (auto color = resolve_color_below(*props, colors)) style.set("color", YamlValue::string(*color));
  if (auto sz = node_attr(*props, "sz")) {
    if (auto v = parse_decimal(*sz)) style.set("fontSize", number_value(*v / 100.0));
  }
  if (style.pairs().empty()) return std::nullopt;
  return style;
}

std::optional<std::string> read_latin_typeface(const XmlNode& element) {
  const XmlNode* props = text_properties(element);
  if (!props) return std::nullopt;
  const XmlNode* latin = find_descendant(*props, "latin");
  if (!latin) return std::nullopt;
  auto face = node_attr(*latin, "typeface");
  if (!face) return std::nullopt;
  return std::string(*face);
}

std::optional<YamlValue> convert_chart_title(const XmlNode& element, const ThemeColors& colors) {
  const XmlNode* title = find_descendant(element, "title");
  if (!title) return std::nullopt;
  std::string text;
  bool first = true;
  for (const XmlNode* p : find_descendants(*title, "p")) {
    if (!first) text += '\n';
    first = false;
    append_run_texts(*p, text);
  }
  if (text.empty()) return std::nullopt;
  auto style = read_chart_text_style(*title, colors);
  if (!style) return YamlValue::string(std::move(text));
  YamlValue out = YamlValue::mapping();
  out.set("text", YamlValue::string(std::move(text)));
  append_pairs(out, *style);
  return out;
}

std::optional<YamlValue> convert_data_labels(const XmlNode& element, const ThemeColors& colors) {
  const XmlNode* labels = find_descendant(element, "dLbls");
  if (!labels) return std::nullopt;
  const XmlNode* val = find_descendant(*labels, "showVal");
  const XmlNode* percent = find_descendant(*labels, "showPercent");
  const XmlNode* category = find_descendant(*labels, "showCatName");
  const XmlNode* series = find_descendant(*labels, "showSerName");
  YamlValue out = YamlValue::mapping();
  if (val || percent || category || series) {
    bool any = chart_flag_on(val) || chart_flag_on(percent) || chart_flag_on(category) || chart_flag_on(series);
    out.set("show", YamlValue::boolean(any));
  }
  if (chart_flag_on(percent)) {
    out.set("content", YamlValue::string("percentage"));
  } else if (chart_flag_on(category)) {
    out.set("content", YamlValue::string("category"));
  } else if (chart_flag_on(val)) {
    out.set("content", YamlValue::string("value"));
  }
  if (const XmlNode* fmt = find_descendant(*labels, "numFmt")) {
    if (auto code = node_attr(*fmt, "formatCode")) out.set("numberFormat", YamlValue::string(std::string(*code)));
  }
  if (auto style = read_chart_text_style(*labels, colors)) append_pairs(out, *style);
  return out;
}

}  // namespace pptd::convert::charts
