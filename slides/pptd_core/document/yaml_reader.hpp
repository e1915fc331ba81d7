#pragma once
// Reading YAML text into the document tree.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

// Parses one YAML document. The error text names the line and column where
// reading stopped. An empty stream is null; a second document is refused, and
// so is a key repeated within one mapping.
base::Result<YamlValue> parse_yaml(std::string_view text);

// A plain (unquoted) scalar resolved by the YAML 1.2 core schema.
YamlValue resolve_plain_scalar(std::string_view text);

// Reads a whole file and parses it: "I/O error at {}: {}" or "invalid YAML in {}: {}".
base::Result<YamlValue> read_yaml_file(const std::string& path);

}  // namespace pptd
