#include "pptd_core/convert/element_passes.hpp"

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

}  // namespace

std::vector<YamlValue> convert_shapes(const ShapeInput& input) {
  GroupTransformTable groups = build_group_transforms(input.tree);
  std::vector<YamlValue> elements = input.rewritten_text
                                        ? scan_shapes(*input.rewritten_text, input.colors, groups, input.tree)
                                        : scan_shapes(input.tree, input.colors, groups);
  place_shape_texts(elements, input, groups);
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
  order_elements_by_document(elements, input.tree);
  return elements;
}

base::Result<std::vector<YamlValue>> convert_graphic_frames(const XmlNode& tree, const RelationshipMap& rels,
                                                            std::string_view part_path, const ZipArchive& archive,
                                                            const ColorMap& color_map, const ThemeColors& colors) {
  return convert_graphic_frame(tree, rels, part_path, archive, colors, color_map);
}

StyleMap extract_text_styles(std::vector<std::vector<YamlValue>*>& pages) { return collect_text_styles(pages); }

StyleMap extract_table_styles(std::vector<std::vector<YamlValue>*>& pages) { return collect_table_styles(pages); }

}  // namespace pptd::convert
