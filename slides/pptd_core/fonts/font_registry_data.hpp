#pragma once

#include <string_view>

namespace pptd {

// Contents of "font_registry.json".
extern const std::string_view kFontRegistryJson;

}  // namespace pptd
