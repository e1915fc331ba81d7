#pragma once
// The element converters the slide walk calls. Shapes, pictures, graphic
// frames, element order and ids, and the style collection plug in here; until
// they exist each pass contributes nothing, and the walk around them is whole.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Everything the shape converter is handed for one part.
struct ShapeInput {
  std::optional<std::string_view> rewritten_text;  // none: the tree as write_xml_element writes it
  const XmlNode& tree;
  std::string_view rels_text;
  const ThemeColors& colors;
  const RelationshipMap& rels;
  std::string_view part_path;
  MediaStore& media;
  const XmlNode* layout_tree = nullptr;  // slides only
  const XmlNode* master_tree = nullptr;  // slides only
  const XmlNode* sp_def = nullptr;
  const ThemeFonts& fonts;
  const ThemeFormats& formats;
  std::optional<std::uint64_t> slide_number;  // slides only
  const XmlNode* text_defaults = nullptr;     // the presentation's defaultTextStyle
};

std::vector<YamlValue> convert_shapes(const ShapeInput& input);
std::vector<YamlValue> convert_slide_pictures(const XmlNode& tree, const RelationshipMap& rels,
                                              std::string_view part_path, MediaStore& media,
                                              const ThemeColors& colors);
// Border shapes named "{picture}-border" fold into their pictures; the
// pictures join the list in shape-tree order.
void merge_picture_elements(const XmlNode& tree, std::vector<YamlValue>& elements, std::vector<YamlValue> pictures,
                            const ThemeColors& colors);
base::Result<std::vector<YamlValue>> convert_graphic_frames(const XmlNode& tree, const RelationshipMap& rels,
                                                            std::string_view part_path, const ZipArchive& archive,
                                                            const ColorMap& color_map, const ThemeColors& colors,
                                                            std::uint64_t slide_number);
void order_elements_by_document(std::vector<YamlValue>& elements, const XmlNode& tree);
void make_element_ids_unique(std::vector<YamlValue>& elements);

// Named styles ("text{n}", "table{n}") moved out of the pages into the theme.
using StyleMap = std::vector<std::pair<std::string, YamlValue>>;
StyleMap extract_text_styles(std::vector<std::vector<YamlValue>*>& pages);
StyleMap extract_table_styles(std::vector<std::vector<YamlValue>*>& pages);

}  // namespace pptd::convert
