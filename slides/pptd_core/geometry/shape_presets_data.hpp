#pragma once

#include <string_view>

namespace pptd {

// Contents of "shape_presets.json".
extern const std::string_view kShapePresetsJson;

}  // namespace pptd
