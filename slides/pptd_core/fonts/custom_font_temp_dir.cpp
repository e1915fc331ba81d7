#include "pptd_core/fonts/custom_font_temp_dir.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace pptd {
namespace fs = std::filesystem;

CustomFontTempDir::~CustomFontTempDir() { remove(); }

CustomFontTempDir::CustomFontTempDir(CustomFontTempDir&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.reset();
}

CustomFontTempDir& CustomFontTempDir::operator=(CustomFontTempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.reset();
  }
  return *this;
}

void CustomFontTempDir::remove() {
  if (!path_) return;
  std::error_code ec;
  fs::remove_all(*path_, ec);  // failures are ignored
  path_.reset();
}

base::Result<fs::path> CustomFontTempDir::ensure() {
  if (path_) return *path_;
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::string name = (tmp / ("pptd-custom-fonts-" + std::to_string(::getpid()) + "-" + std::to_string(ns) + "-XXXXXX")).string();
  // mkdtemp makes the folder exclusively, mode 0700.
  if (::mkdtemp(name.data()) == nullptr)
    return base::fail("failed to create " + name + ": " + std::strerror(errno));
  path_ = fs::path(name);
  return *path_;
}

}  // namespace pptd
