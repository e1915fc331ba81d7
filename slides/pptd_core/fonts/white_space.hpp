#pragma once

#include <string_view>

namespace pptd {

// The text without Unicode white space (the White_Space property) at both ends.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);

}  // namespace pptd
