#pragma once
// The run's temporary folder for downloaded fonts that could not be cached.

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace pptd {

// Holds at most one folder, made on first need and removed with everything in it when
// the holder is dropped. The temporary directory is shared between users, so the folder
// is always a new one made by this process (mode 0700), never one that already existed.
class CustomFontTempDir {
 public:
  CustomFontTempDir() = default;
  ~CustomFontTempDir();
  CustomFontTempDir(CustomFontTempDir&& other) noexcept;
  CustomFontTempDir& operator=(CustomFontTempDir&& other) noexcept;
  CustomFontTempDir(const CustomFontTempDir&) = delete;
  CustomFontTempDir& operator=(const CustomFontTempDir&) = delete;

  // The folder, created on the first call as "pptd-custom-fonts-{pid}-{ns}-XXXXXX" in the
  // system temporary directory.
  base::Result<std::filesystem::path> ensure();

  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  void remove();
  std::optional<std::filesystem::path> path_;
};

}  // namespace pptd
