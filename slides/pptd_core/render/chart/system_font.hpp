#pragma once
// The chart system face: a font file named by a setting (none by default, and then
// the stand-by family serves). Its data is patched in memory before it is registered:
// the optical-size axis defaults to 17 and the family ".SF NS" is renamed ".SF NT".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "pptd_core/render/render_context.hpp"

namespace pptd::render::chart {

// The setting naming the system face's file.
inline constexpr const char* kChartSystemFontVariable = "VEXA_SLIDES_CHART_SYSTEM_FONT";

// False for a collection. Every offset is checked against the data: a table directory
// or table record pointing outside it is passed over, never read or written beyond.
bool patch_chart_system_font(std::vector<std::uint8_t>& data);

// Once per process: reads the file the setting names, patches it and adds it to the
// run's font database. True when the face is loaded.
bool load_chart_system_font(RenderContext& context);

}  // namespace pptd::render::chart
