#pragma once
// The program's fixed texts: usage texts and the version.

#include <string_view>

namespace pptd::cli {

inline constexpr std::string_view kVersion = "2.2.18";

extern const std::string_view kMainUsage;
extern const std::string_view kConvertUsage;
extern const std::string_view kCheckUsage;
extern const std::string_view kScreenshotUsage;

}  // namespace pptd::cli
