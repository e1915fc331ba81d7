#pragma once
// Quoting of values in error texts and log lines.

#include <string>
#include <string_view>

namespace vexaim {

// A double-quoted form with backslash escapes for quotes, backslashes,
// control characters and bytes that are not UTF-8.
std::string quoted(std::string_view text);

// Whether a log value must be quoted to stay one key=value token.
bool needsLogQuoting(std::string_view text);

}  // namespace vexaim
