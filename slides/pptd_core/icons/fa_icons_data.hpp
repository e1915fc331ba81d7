#pragma once

#include <string_view>

namespace pptd {

// Contents of "fa_icons.json".
extern const std::string_view kFaIconsJson;

}  // namespace pptd
