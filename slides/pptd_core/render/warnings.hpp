#pragma once
// Renderer warnings: one record per problem through the slides logger, with a target
// naming the module; warnings that would repeat for every element go through
// `warn_once`, which lets one per key through for the life of the process.

#include <string>
#include <string_view>

namespace pptd::render {

inline constexpr std::string_view kTargetRender = "pptd_core::render";
inline constexpr std::string_view kTargetDraw = "pptd_core::render::draw";
inline constexpr std::string_view kTargetLine = "pptd_core::render::line";
inline constexpr std::string_view kTargetPreset = "pptd_core::render::preset";
inline constexpr std::string_view kTargetTable = "pptd_core::render::table";
inline constexpr std::string_view kTargetCommon = "pptd_core::render::common";

void log_warn(std::string_view target, std::string_view message);

// A local picture file larger than any picture is decoded from (kMaxImageBytes): it
// is not read, and shows as a missing picture.
inline std::string image_too_large(std::string_view path) {
  return "图片文件过大，未读取 " + std::string(path) + "（超过 256 MiB），按缺失图片显示";
}

// The key is remembered even when warnings are switched off, so the message never
// comes later either.
void warn_once(std::string_view key, std::string_view message);

}  // namespace pptd::render
