#include "vexa-slides/screenshot_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/utf.hpp"
#include "pptd_core/convert/converter.hpp"
#include "vexa-slides/convert_command.hpp"

namespace pptd::cli {
namespace fs = std::filesystem;

ScreenshotTempDir::~ScreenshotTempDir() {
  if (!path_) return;
  std::error_code ec;
  fs::remove_all(*path_, ec);  // failures are ignored
}

base::Result<ScreenshotTempDir> make_screenshot_temp_dir() {
  fs::path base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) base = tmp;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::error_code ec;
  fs::create_directories(base, ec);
  std::string name =
      (base / ("pptd-screenshot-" + std::to_string(::getpid()) + "-" + std::to_string(ns) + "-XXXXXX")).string();
  auto on_signal = convert::RemovedOnSignal::make_folder(name);
  if (!on_signal) return base::fail(std::strerror(errno), errno);
  return ScreenshotTempDir(fs::path(name), std::move(on_signal));
}

base::Result<void> pptx_converter(const fs::path& pptx, const fs::path& output, PackageTrees* trees) {
  return convert::convert_pptx_to_pptd(pptx.string(), output.string(), nullptr, kConversionThreads, trees);
}

base::Result<ScreenshotInput> resolve_screenshot_input(const std::string& input, const PptxConverter& convert) {
  std::error_code ec;
  const fs::path path(input);
  if (fs::is_directory(path, ec)) return ScreenshotInput{path, std::nullopt, nullptr};
  if (!fs::is_regular_file(path, ec)) return base::fail("Screenshot input not found: " + input);
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  if (!base::isValidUtf8(ext)) ext.clear();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "pptd") return ScreenshotInput{path.parent_path(), std::nullopt, nullptr};
  if (ext == "pptx") {
    auto made = make_screenshot_temp_dir();
    if (!made) return made.failure();
    ScreenshotTempDir temp = std::move(*made);
    const fs::path dir = temp.path();
    auto trees = std::make_shared<PackageTrees>();
    auto converted = convert(path, dir, trees.get());
    if (!converted) return converted.failure();  // temp is removed on the way out
    ScreenshotInput in{dir, std::nullopt, std::move(trees)};
    in.temp.emplace(std::move(temp));
    return in;
  }
  return base::fail("Screenshot input must be a PPTD directory, .pptd file, or .pptx file: " + input);
}

}  // namespace pptd::cli
