#pragma once
// The screenshot run: a package folder's selected pages drawn and written as PNG or
// JPEG files, one summary line, and the comparison with reference images.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/document/package_trees.hpp"
#include "pptd_core/render/pixmap.hpp"

namespace platform::fontdb {
class Database;
}

namespace pptd::render {

enum class PageFormat { Png, Jpg };

struct ScreenshotSettings {
  std::filesystem::path output;
  std::optional<std::vector<std::uint64_t>> pages;  // 1-based; absent: every page
  std::optional<std::string> font_dir;
  std::optional<std::filesystem::path> compare;
  std::optional<std::filesystem::path> diff_out;
  double threshold = 0.02;
  float scale = 2;
  PageFormat format = PageFormat::Png;
  // When set, fills a database with the installed fonts instead of the run loading
  // them itself (a caller can load them while it converts the input).
  std::function<void(platform::fontdb::Database&)> system_fonts;
  // When set, the package's manifest and pages as trees (a deck converted for this
  // run), taken from here instead of read from their files; used up by the run.
  std::shared_ptr<PackageTrees> trees;
};

using LinePrinter = std::function<void(std::string_view line)>;
void print_to_stdout(std::string_view line);

// True when nothing was compared or every compared page passed.
base::Result<bool> run_screenshot(const std::filesystem::path& package_dir, const ScreenshotSettings& settings,
                                  const LinePrinter& print = print_to_stdout);

// Page pixmap size for a page of w × h points at a scale; none when it cannot be made.
std::pair<std::uint32_t, std::uint32_t> page_pixel_size(double width, double height, float scale);

// How many pages a run has in flight at once (taken by a drawing thread and not yet
// written): past the run's fixed costs each costs about two pixmaps of the page (the
// page and a full-page layer or what an element draws into; then the encoded page),
// and together they stay within a fixed budget, whatever the core count. Two at
// least, so that large pages still draw on two threads; at most the drawing thread cap.
std::size_t pages_in_flight(std::uint32_t page_width, std::uint32_t page_height);
inline constexpr std::uint64_t kPagesInFlightBudget = std::uint64_t(64) << 20;

// The page moved down by one pixel, its first row the colour of the old (0, 0).
std::optional<Pixmap> phase_shifted(const Pixmap& page);

}  // namespace pptd::render
