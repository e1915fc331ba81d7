#pragma once
// A picture fill's source rectangle and alpha as opacity, fit or crop, and the
// blip's recolourings as `recolor`.

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

YamlValue convert_picture_crop(const XmlNode& blip_fill, const XmlNode& blip, const ThemeColors& colors);

}  // namespace pptd::convert
