#pragma once
// How every reader looks a key up and reads a value out of the document tree.
// Tags are looked through wherever a kind is tested; keys match only string
// keys, exactly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

// The value under the key (tags around it removed), or null when the mapping
// (after tags) is not a mapping or lacks the key.
const YamlValue* yaml_lookup(const YamlValue& mapping, std::string_view key);
YamlValue* yaml_lookup(YamlValue& mapping, std::string_view key);

std::optional<double> yaml_as_f64(const YamlValue* value);
const std::string* yaml_get_str(const YamlValue& mapping, std::string_view key);
const std::vector<YamlValue>* yaml_get_seq(const YamlValue& mapping, std::string_view key);
// The mapping value itself (after tags), or null.
const YamlValue* yaml_get_mapping(const YamlValue& mapping, std::string_view key);

}  // namespace pptd
