#pragma once
// The "screenshot" command's options and its driver.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "vexa-slides/arguments.hpp"

namespace pptd::cli {

enum class ImageFormat { Png, Jpg };

struct ScreenshotOptions {
  std::string input;                            // absolute
  std::string output;                           // absolute
  std::optional<std::vector<std::uint64_t>> pages;  // 1-based, as written; absent = every page
  std::optional<std::string> font_dir;          // as written
  std::optional<std::string> compare;           // absolute
  std::optional<std::string> diff_out;          // absolute
  double threshold = 0.02;
  float scale = 2;
  ImageFormat format = ImageFormat::Png;
};

// The value of "-p", "--page" or "--pages".
base::Result<std::optional<std::vector<std::uint64_t>>> parse_screenshot_pages(std::string_view spec);

base::Result<ScreenshotOptions> parse_screenshot_options(const Args& args);
base::Result<bool> run_screenshot_command(const ScreenshotOptions& options);

}  // namespace pptd::cli
