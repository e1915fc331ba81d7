#pragma once
// Renderer warnings: one record per problem through the slides logger, with a target
// naming the module; warnings that would repeat for every element go through
// `warn_once`, which lets one per key through for the life of the process.

#include <string_view>

namespace pptd::render {

inline constexpr std::string_view kTargetRender = "pptd_core::render";
inline constexpr std::string_view kTargetDraw = "pptd_core::render::draw";
inline constexpr std::string_view kTargetLine = "pptd_core::render::line";
inline constexpr std::string_view kTargetPreset = "pptd_core::render::preset";
inline constexpr std::string_view kTargetTable = "pptd_core::render::table";
inline constexpr std::string_view kTargetCommon = "pptd_core::render::common";

void log_warn(std::string_view target, std::string_view message);

// The key is remembered even when warnings are switched off, so the message never
// comes later either.
void warn_once(std::string_view key, std::string_view message);

}  // namespace pptd::render
