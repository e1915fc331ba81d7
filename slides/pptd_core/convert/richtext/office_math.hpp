#pragma once
// Office math trees to the TeX the renderer typesets inline.

#include <string>

#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert::richtext {

// Never fails; formatting properties are ignored and unknown constructs give
// the text of their parts.
std::string omml_to_tex(const XmlNode& node);

}  // namespace pptd::convert::richtext
