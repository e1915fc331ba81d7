#pragma once
// Placeholder inheritance: the matching placeholder shape of a layout or
// master, and text body attributes read with the slide, layout, master fallback.

#include <optional>
#include <string>
#include <string_view>

#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert {

const XmlNode* find_placeholder_shape(const XmlNode& shape, const XmlNode& root);
std::optional<std::string> body_property(const XmlNode& shape, const XmlNode* layout_placeholder,
                                         const XmlNode* master_placeholder, std::string_view name);

}  // namespace pptd::convert
