#include "pptd_core/convert/element_passes.hpp"

#include <algorithm>

#include "pptd_core/convert/graphic_frames.hpp"
#include "pptd_core/convert/richtext/tables.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"
#include "pptd_core/convert/table_styles.hpp"
#include "pptd_core/convert/text_styles.hpp"

namespace pptd::convert {

namespace {

// Adjustments shape a preset outline; an element that stayed text, or became
// an icon, has none, and the checker would flag the key.
void drop_shape_only_keys(std::vector<YamlValue>& elements) {
  for (YamlValue& element : elements) {
    YamlValue& e = element.untagged();
    if (!e.is_mapping()) continue;
    const YamlValue* type = e.find("elementType");
    if (type && type->untagged().is_string() && type->untagged().as_string() == "shape") continue;
    e.erase("adjustments");
  }
}

// A font the scan copied as written may name the theme's fonts ("+mn-lt");
// the page names the fonts themselves, and drops a reference the theme lacks.
void resolve_theme_font_refs(std::vector<YamlValue>& elements, const ThemeFonts& fonts) {
  for (YamlValue& element : elements) {
    YamlValue* content = element.untagged().is_mapping() ? element.untagged().find("content") : nullptr;
    if (!content || !content->untagged().is_mapping()) continue;
    YamlValue* family = content->untagged().find("fontFamily");
    if (!family || !family->untagged().is_string()) continue;
    const std::string& text = family->untagged().as_string();
    if (text.find('+') == std::string::npos) continue;
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      std::string name = text.substr(start, comma - start);
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      std::optional<std::string> resolved = name;
      if (name.rfind("+mj", 0) == 0) resolved = fonts.major_latin;
      else if (name.rfind("+mn", 0) == 0) resolved = fonts.minor_latin;
      if (resolved && !resolved->empty() && std::find(names.begin(), names.end(), *resolved) == names.end())
        names.push_back(*resolved);
      start = comma + 1;
    }
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    if (joined.empty()) content->untagged().erase("fontFamily");
    else *family = YamlValue::string(joined);
  }
}

}  // namespace

std::vector<YamlValue> convert_shapes(const ShapeInput& input) {
  GroupTransformTable groups = build_group_transforms(input.tree);
  std::vector<YamlValue> elements = input.rewritten_text
                                        ? scan_shapes(*input.rewritten_text, input.colors, groups, input.tree)
                                        : scan_shapes(input.tree, input.colors, groups);
  place_shape_texts(elements, input, groups);
  resolve_theme_font_refs(elements, input.fonts);
  convert_custom_geometries(input.tree, elements, groups);
  apply_fill_alpha(input.tree, elements, input.colors);
  resolve_shape_styles(input, elements);
  paint_inherited_placeholders(input, elements, groups);
  style_icon_elements(input.tree, elements, input.colors);
  lift_zero_extent_lines(elements);
  // Table frames join after every shape; the document order below places them.
  const richtext::LinkTargets links(input.rels.begin(), input.rels.end());
  richtext::TextInheritance cell_defaults;
  cell_defaults.theme_fonts = input.fonts;
  cell_defaults.presentation_defaults = input.text_defaults;
  for (YamlValue& table : richtext::convert_tables(find_descendants(input.tree, "graphicFrame"), links, input.colors,
                                                   groups, cell_defaults))
    elements.push_back(std::move(table));
  fold_border_elements(elements);
  drop_shape_only_keys(elements);
  order_marked_elements_by_document(elements, input.tree);
  return elements;
}

base::Result<std::vector<YamlValue>> convert_graphic_frames(const XmlNode& tree, const RelationshipMap& rels,
                                                            std::string_view part_path, const ZipArchive& archive,
                                                            const ColorMap& color_map, const ThemeColors& colors,
                                                            std::uint64_t slide_number) {
  return convert_graphic_frame(tree, rels, part_path, archive, colors, color_map, slide_number);
}

StyleMap extract_text_styles(std::vector<std::vector<YamlValue>*>& pages) { return collect_text_styles(pages); }

StyleMap extract_table_styles(std::vector<std::vector<YamlValue>*>& pages) { return collect_table_styles(pages); }

}  // namespace pptd::convert
