#include "pptd_core/convert/key_order.hpp"

#include <algorithm>

namespace pptd::convert {

const std::vector<std::string_view>& key_order_list(KeyOrderContext context) {
  using V = std::vector<std::string_view>;
  static const V manifest{"version", "title", "theme", "size", "pages", "pptdFileName"};
  static const V theme{"colors", "textStyles", "tableStyles"};
  static const V page{"pageType", "background", "notes", "elements"};
  static const V shape{"elementId", "elementType", "bounds", "rotation", "opacity", "flip", "shapeName",
                       "viewBox", "path", "adjustments", "arrow", "fill", "border", "shadow"};
  static const V text{"elementId", "elementType", "bounds", "rotation", "opacity", "flip", "content"};
  static const V line{"elementId", "elementType", "bounds", "rotation", "opacity", "flip",
                      "viewBox", "points", "curve", "arrow", "border", "shadow"};
  static const V image{"elementId", "elementType", "bounds", "rotation", "flip", "cropShape",
                       "border", "shadow", "src", "opacity", "fit", "crop", "recolor"};
  static const V icon{"elementId", "elementType", "bounds", "rotation", "opacity", "flip",
                      "iconName", "fill", "border", "shadow"};
  static const V table{"elementId", "elementType", "bounds", "rotation", "flip", "shadow",
                       "columnWidths", "rowHeights", "rows"};
  static const V series{"type", "encode", "name", "yAxisIndex", "stack", "innerRadius", "startAngle", "smooth",
                        "lineStyle", "width", "lineColor", "marker", "fill", "dataLabels", "areaColor", "border"};
  static const V text_content{"text", "color", "fontSize", "bold", "italic", "fontFamily", "backgroundColor",
                              "lineHeight", "lineHeightPx", "letterSpacing", "marginTop", "gradient", "shadow",
                              "textDirection", "wrap", "align", "style"};
  static const V table_cell{"text", "color", "fontSize", "fontFamily", "bold", "italic", "backgroundColor",
                            "lineHeight", "lineHeightPx", "letterSpacing", "marginTop", "align", "fill",
                            "border", "padding", "rowSpan", "colSpan"};
  static const V fill{"type",  "color", "backgroundColor", "pattern", "gradientType", "stops", "angle",
                      "src",   "opacity", "fit", "crop", "recolor"};
  static const V border{"style", "width", "color"};
  static const V shadow{"blur", "color", "offset"};
  static const V crop_shape{"shapeName", "adjustments", "viewBox", "path"};
  static const V none{};
  switch (context) {
    case KeyOrderContext::Manifest: return manifest;
    case KeyOrderContext::Theme: return theme;
    case KeyOrderContext::Page: return page;
    case KeyOrderContext::Shape: return shape;
    case KeyOrderContext::Text: return text;
    case KeyOrderContext::Line: return line;
    case KeyOrderContext::Image: return image;
    case KeyOrderContext::Icon: return icon;
    case KeyOrderContext::Table: return table;
    case KeyOrderContext::ChartSeries: return series;
    case KeyOrderContext::TextContent: return text_content;
    case KeyOrderContext::TableCell: return table_cell;
    case KeyOrderContext::Fill: return fill;
    case KeyOrderContext::Border: return border;
    case KeyOrderContext::Shadow: return shadow;
    case KeyOrderContext::CropShape: return crop_shape;
    case KeyOrderContext::Insertion: return none;
  }
  return none;
}

namespace {

const std::string* key_text(const YamlPair& p) {
  const YamlValue& k = p.key.untagged();
  return k.is_string() ? &k.as_string() : nullptr;
}

}  // namespace

std::vector<const YamlPair*> ordered_mapping_keys(const YamlValue& mapping, KeyOrderContext context) {
  std::vector<const YamlPair*> out;
  const YamlValue& m = mapping.untagged();
  if (!m.is_mapping()) return out;
  out.reserve(m.pairs().size());
  const auto& list = key_order_list(context);
  if (context != KeyOrderContext::Insertion) {
    for (std::string_view k : list) {
      for (const YamlPair& p : m.pairs()) {
        const std::string* t = key_text(p);
        if (t && *t == k) {
          out.push_back(&p);
          break;
        }
      }
    }
  }
  for (const YamlPair& p : m.pairs()) {
    const std::string* t = key_text(p);
    if (context != KeyOrderContext::Insertion && t && std::find(list.begin(), list.end(), *t) != list.end()) continue;
    out.push_back(&p);
  }
  return out;
}

KeyOrderContext nested_mapping_context(std::string_view key) {
  if (key == "fill" || key == "background" || key == "backgroundColor") return KeyOrderContext::Fill;
  if (key == "border") return KeyOrderContext::Border;
  if (key == "shadow") return KeyOrderContext::Shadow;
  if (key == "theme") return KeyOrderContext::Theme;
  if (key == "content") return KeyOrderContext::TextContent;
  if (key == "cropShape") return KeyOrderContext::CropShape;
  return KeyOrderContext::Insertion;
}

KeyOrderContext mapping_context(const YamlValue& mapping) {
  const YamlValue& m = mapping.untagged();
  if (m.find("encode") && m.find("type")) return KeyOrderContext::ChartSeries;
  const YamlValue* type = m.find("elementType");
  if (!type || !type->untagged().is_string()) return KeyOrderContext::Insertion;
  const std::string& t = type->untagged().as_string();
  if (t == "text") return KeyOrderContext::Text;
  if (t == "line") return KeyOrderContext::Line;
  if (t == "icon") return KeyOrderContext::Icon;
  if (t == "shape") return KeyOrderContext::Shape;
  if (t == "image") return KeyOrderContext::Image;
  if (t == "table") return KeyOrderContext::Table;
  return KeyOrderContext::Insertion;
}

}  // namespace pptd::convert
