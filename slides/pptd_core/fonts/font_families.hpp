#pragma once
// The font families a page asks for, gathered before it is drawn.

#include <set>
#include <string>
#include <string_view>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

using FontFamilySet = std::set<std::string>;

// Adds every family named by fontFamily keys and CSS font-family declarations anywhere
// in the value.
void collect_font_families(const YamlValue& value, FontFamilySet& families);

// Trims white space, then quotes, then white space; adds the name when not empty.
void add_font_family_name(std::string_view text, FontFamilySet& families);

// The text without every leading and trailing ' and ".
std::string_view trim_quotes(std::string_view text);

}  // namespace pptd
