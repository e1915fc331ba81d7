#pragma once
// Mapping operations and the value equality the converter builds documents
// with, beside the tree's own members.

#include <optional>
#include <string_view>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

// A new key goes at the end; an existing key keeps its place and takes the
// value. The replaced value is returned. Does nothing on a non-mapping.
std::optional<YamlValue> yaml_mapping_insert(YamlValue& mapping, std::string_view key, YamlValue value);

// Removes the key and returns its value; the last pair moves into its place.
std::optional<YamlValue> yaml_mapping_remove(YamlValue& mapping, std::string_view key);

// An independent deep copy.
YamlValue clone_yaml_value(const YamlValue& value);

// Same kind and contents: integers never equal floats, NaN equals NaN,
// mappings are equal whatever their order, a tag's leading "!" is ignored.
bool yaml_values_equal(const YamlValue& a, const YamlValue& b);

}  // namespace pptd
