#pragma once
// Placeholder inheritance: the matching layout or master placeholder shape,
// and text body attributes read through slide, layout and master.

#include <optional>
#include <string>
#include <string_view>

#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert::richtext {

// The placeholder of root matching shape's ph: by idx first, then by type,
// the last candidate in document order winning.
const XmlNode* find_placeholder_shape(const XmlNode& shape, const XmlNode& root);

// The first of shape, layout and master placeholder whose bodyPr has the attribute.
std::optional<std::string> body_property(const XmlNode& shape, const XmlNode* layout_placeholder,
                                         const XmlNode* master_placeholder, std::string_view name);

}  // namespace pptd::convert::richtext
