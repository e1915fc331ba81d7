#pragma once
// What "screenshot" renders: a package folder, the folder of a .pptd manifest, or a
// .pptx converted into a temporary folder that is removed when the run ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "pptd_core/convert/removed_on_signal.hpp"
#include "pptd_core/document/package_trees.hpp"

namespace pptd::cli {

// Owns one temporary folder; dropping it removes the folder and everything in it.
class ScreenshotTempDir {
 public:
  // Also when SIGINT or SIGTERM ends the run: `on_signal` holds the folder for that.
  ScreenshotTempDir(std::filesystem::path path, std::unique_ptr<convert::RemovedOnSignal> on_signal)
      : path_(std::move(path)), on_signal_(std::move(on_signal)) {}
  ~ScreenshotTempDir();
  ScreenshotTempDir(ScreenshotTempDir&& other) noexcept
      : path_(std::move(other.path_)), on_signal_(std::move(other.on_signal_)) {
    other.path_.reset();
  }
  ScreenshotTempDir& operator=(ScreenshotTempDir&&) = delete;
  ScreenshotTempDir(const ScreenshotTempDir&) = delete;
  ScreenshotTempDir& operator=(const ScreenshotTempDir&) = delete;
  const std::filesystem::path& path() const { return *path_; }

 private:
  std::optional<std::filesystem::path> path_;
  std::unique_ptr<convert::RemovedOnSignal> on_signal_;
};

struct ScreenshotInput {
  std::filesystem::path package;
  std::optional<ScreenshotTempDir> temp;
  // A converted deck's pages, handed over as trees rather than read back from files.
  std::shared_ptr<PackageTrees> trees;
};

// A new folder "pptd-screenshot-{pid}-{ns}-XXXXXX" in the system temporary folder,
// made exclusively (mode 0700) so no other user's folder is ever reused, and held
// for removal from the moment it exists.
base::Result<ScreenshotTempDir> make_screenshot_temp_dir();

using PptxConverter = std::function<base::Result<void>(
    const std::filesystem::path& pptx, const std::filesystem::path& output, PackageTrees* trees)>;
// The PPTX converter, writing the package into the run's temporary folder and handing
// its pages over in `trees`.
base::Result<void> pptx_converter(const std::filesystem::path& pptx, const std::filesystem::path& output,
                                  PackageTrees* trees);

base::Result<ScreenshotInput> resolve_screenshot_input(const std::string& input, const PptxConverter& convert);

}  // namespace pptd::cli
