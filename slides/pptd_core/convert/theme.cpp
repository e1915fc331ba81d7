#include "pptd_core/convert/theme.hpp"

#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {

ThemeColors read_color_scheme(std::string_view theme_text) {
  ThemeColors colors;
  auto root = parse_xml_part(theme_text);
  if (!root) return colors;
  const XmlNode* scheme = local_name(root->name) == "clrScheme" ? &*root : find_descendant(*root, "clrScheme");
  if (!scheme) return colors;
  for (const XmlNode& child : scheme->children) {
    std::optional<std::string> value;
    if (const XmlNode* s = find_descendant(child, "srgbClr"); s && node_attr(*s, "val")) {
      value = "#" + std::string(*node_attr(*s, "val"));
    } else if (const XmlNode* y = find_descendant(child, "sysClr"); y && node_attr(*y, "lastClr")) {
      value = "#" + std::string(*node_attr(*y, "lastClr"));
    } else if (const XmlNode* n = find_descendant(child, "prstClr")) {
      if (auto hex = node_attr(*n, "val") ? preset_color_hex(*node_attr(*n, "val")) : std::nullopt)
        value = "#" + std::string(*hex);
    }
    if (value) colors[std::string(local_name(child.name))] = *value;
  }
  return colors;
}

ThemeFonts read_font_scheme(const XmlNode* root) {
  ThemeFonts fonts;
  if (!root) return fonts;
  const XmlNode* scheme = find_descendant(*root, "fontScheme");
  if (!scheme) return fonts;
  auto latin_of = [&](std::string_view which) -> std::optional<std::string> {
    const XmlNode* f = find_descendant(*scheme, which);
    if (!f) return std::nullopt;
    const XmlNode* latin = find_child(*f, "latin");
    if (!latin) return std::nullopt;
    auto face = node_attr(*latin, "typeface");
    if (!face) return std::nullopt;
    return std::string(*face);
  };
  fonts.major_latin = latin_of("majorFont");
  fonts.minor_latin = latin_of("minorFont");
  return fonts;
}

ThemeFormats read_format_scheme(const XmlNode* root, const ThemeColors& colors) {
  ThemeFormats formats;
  if (!root) return formats;
  const XmlNode* scheme = find_descendant(*root, "fmtScheme");
  if (!scheme) return formats;
  if (const XmlNode* fills = find_descendant(*scheme, "fillStyleLst")) {
    // Style indexes count every entry, gradients and patterns included.
    for (const XmlNode& entry : fills->children) {
      formats.fill_style_nodes.push_back(entry);
      if (local_name(entry.name) != "solidFill") {
        formats.fill_styles.push_back(std::nullopt);
        continue;
      }
      const XmlNode* c = nullptr;
      for (std::string_view kind : color_element_kinds())
        if (!c) c = find_child(entry, kind);
      formats.fill_styles.push_back(c ? resolve_color_element(*c, colors) : std::nullopt);
    }
  }
  if (const XmlNode* lines = find_descendant(*scheme, "lnStyleLst")) {
    for (const XmlNode* ln : find_children(*lines, "ln")) {
      if (find_child(*ln, "noFill")) {
        formats.line_styles.push_back(std::nullopt);
        continue;
      }
      ThemeLineStyle style;
      style.color = resolve_color_below(*ln, colors);
      std::optional<std::string_view> dash;
      if (const XmlNode* p = find_child(*ln, "prstDash")) dash = node_attr(*p, "val");
      style.dash = dash_style(dash);
      if (auto w = node_attr(*ln, "w")) {
        if (auto v = parse_decimal(*w)) style.width = *v / 12700.0;
      }
      formats.line_styles.push_back(style);
    }
  }
  return formats;
}

const XmlNode* find_shape_defaults(const XmlNode& root) { return find_descendant(root, "spDef"); }

}  // namespace pptd::convert
