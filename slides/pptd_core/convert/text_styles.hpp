#pragma once
// Text formatting that repeats across a deck becomes named theme text styles.

#include <string>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Compact JSON of the value; an integer and a float never read alike. Empty
// when the value cannot be written as JSON.
std::string style_signature(const YamlValue& value);

// Moves shared text formatting into "text{n}" styles and gives them in order
// of first use.
std::vector<std::pair<std::string, YamlValue>> collect_text_styles(std::vector<std::vector<YamlValue>*>& pages);

}  // namespace pptd::convert
