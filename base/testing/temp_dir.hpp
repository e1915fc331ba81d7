#pragma once
// Test support: a fresh folder under the system's temporary folder, removed with all it
// holds when the guard ends, read-only folders included (extracted archives make them).

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace base::testing {

class TempDir {
 public:
  // The folder is named <prefix>XXXXXX, the X's made unique by mkdtemp.
  explicit TempDir(std::string_view prefix = "vexa-test-") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
      throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + tmpl);
    path_ = tmpl;
  }
  ~TempDir() {
    make_writable(path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  // Gives the owner every right on each folder below dir before it is entered, so the
  // removal can list and empty it. Links are never followed: what they point at is not ours.
  static void make_writable(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->symlink_status(type_ec).type() == fs::file_type::directory) make_writable(it->path());
    }
  }

  std::filesystem::path path_;
};

}  // namespace base::testing
