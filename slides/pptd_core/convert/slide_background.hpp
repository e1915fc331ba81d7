#pragma once
// The slide's own background as a fill mapping.

#include <optional>
#include <string_view>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// The theme's background fills (bgFillStyleLst), which a background reference of
// 1001 and above names, with the theme part's relationships for their pictures.
struct ThemeBackgrounds {
  const XmlNode* list = nullptr;
  const RelationshipMap* rels = nullptr;
  std::string_view part_path;
};

std::optional<YamlValue> convert_background(const XmlNode& slide_root, const RelationshipMap& rels,
                                            std::string_view slide_path, MediaStore& media,
                                            const ThemeColors& colors, const ThemeBackgrounds& theme = {});

}  // namespace pptd::convert
