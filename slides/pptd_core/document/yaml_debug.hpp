#pragma once
// The diagnostic form of a value, used where a message shows a value that is
// not a string: Null, Bool(true), Number(5), String("x"), Sequence [...],
// Mapping {...}.

#include <string>
#include <string_view>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

std::string debug_form(const YamlValue& value);

// "text" with quotes, backslashes and control characters escaped.
std::string quoted_debug_string(std::string_view text);

// A float as YAML writes it: shortest round-trip digits, always readable back
// as a float (1.0, 1e+20, .inf, -.inf, .nan).
std::string format_yaml_float(double value);

// A tag in its short written form: !!str for the core tags, !local as is,
// anything else as a verbatim !<uri>.
std::string short_tag(std::string_view tag);

}  // namespace pptd
