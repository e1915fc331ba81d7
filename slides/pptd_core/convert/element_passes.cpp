#include "pptd_core/convert/element_passes.hpp"

namespace pptd::convert {

std::vector<YamlValue> convert_shapes(const ShapeInput&) { return {}; }

std::vector<YamlValue> convert_slide_pictures(const XmlNode&, const RelationshipMap&, std::string_view, MediaStore&,
                                              const ThemeColors&) {
  return {};
}

void merge_picture_elements(std::vector<YamlValue>& elements, std::vector<YamlValue> pictures) {
  for (YamlValue& p : pictures) elements.push_back(std::move(p));
}

base::Result<std::vector<YamlValue>> convert_graphic_frames(const XmlNode&, const RelationshipMap&, std::string_view,
                                                            const ZipArchive&, const ColorMap&,
                                                            const ThemeColors&) {
  return std::vector<YamlValue>();
}

void order_elements_by_document(std::vector<YamlValue>&, const XmlNode&) {}

void make_element_ids_unique(std::vector<YamlValue>&) {}

StyleMap extract_text_styles(std::vector<std::vector<YamlValue>*>&) { return {}; }

StyleMap extract_table_styles(std::vector<std::vector<YamlValue>*>&) { return {}; }

}  // namespace pptd::convert
