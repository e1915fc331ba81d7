#pragma once
// Writes a document tree back as block-style YAML, keys in the tree's order.
// Reading the output gives back an equal tree.

#include <string>

#include "base/result.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

base::Result<std::string> write_yaml(const YamlValue& root);

}  // namespace pptd
