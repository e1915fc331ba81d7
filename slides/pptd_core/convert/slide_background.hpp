#pragma once
// The slide's own background as a fill mapping.

#include <optional>
#include <string_view>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

std::optional<YamlValue> convert_background(const XmlNode& slide_root, const RelationshipMap& rels,
                                            std::string_view slide_path, MediaStore& media,
                                            const ThemeColors& colors);

}  // namespace pptd::convert
