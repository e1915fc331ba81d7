#include "pptd_core/convert/package_staging.hpp"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/file_ops.hpp"
#include "pptd_core/convert/convert_messages.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

std::string join(const std::string& dir, std::string_view rel) {
  if (dir.empty()) return std::string(rel);
  return dir.back() == '/' ? dir + std::string(rel) : dir + "/" + std::string(rel);
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "page-{n}.page"
bool is_page_name(std::string_view n) {
  if (n.substr(0, 5) != "page-" || n.size() < 11 || n.substr(n.size() - 5) != ".page") return false;
  return all_digits(n.substr(5, n.size() - 10));
}

// "image-{n}.{ext}", the extension letters and digits.
bool is_media_name(std::string_view n) {
  if (n.substr(0, 6) != "image-") return false;
  std::size_t dot = n.find('.', 6);
  if (dot == std::string_view::npos || !all_digits(n.substr(6, dot - 6)) || dot + 1 == n.size()) return false;
  for (char c : n.substr(dot + 1))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A link is removed itself, never what it points to.
bool is_file_or_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

base::Result<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return base::fail(io_error_at(path, std::strerror(errno)));
  return {};
}

// Files and links of a folder whose names the predicate accepts; none when the folder is absent.
std::vector<std::string> files_named(const std::string& folder, bool (*accept)(std::string_view)) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string path = join(folder, name);
    if (accept(name) && is_file_or_link(path)) out.push_back(path);
  }
  return out;
}

bool is_manifest_name(std::string_view n) { return n.size() > 5 && n.substr(n.size() - 5) == ".pptd"; }

base::Result<void> move_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return base::fail(io_error_at(to, std::strerror(errno)));
  return {};
}

// The package's own folders are never links: a link there is replaced by a
// folder, so nothing outside the output folder is deleted or written.
base::Result<void> unlink_if_link(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  return remove_file(path);
}

base::Result<void> make_folder(const std::string& path) {
  auto r = make_folders(path);
  if (!r.ok()) return base::fail(io_error_at(path, std::strerror(r.errorCode() ? r.errorCode() : EIO)));
  return {};
}

}  // namespace

PackageStaging::~PackageStaging() {
  if (committed_ || stage_.empty()) return;
  std::error_code ec;
  fs::remove_all(stage_, ec);
  if (created_out_) ::rmdir(out_.c_str());
}

base::Result<void> PackageStaging::open() {
  struct stat st;
  created_out_ = ::stat(out_.c_str(), &st) != 0;
  auto r = make_folders(out_);
  if (!r.ok()) return base::fail(io_error_at(out_, std::strerror(r.errorCode() ? r.errorCode() : EIO)));
  std::string pattern = join(out_, ".vexa-convert-XXXXXX");
  on_signal_ = RemovedOnSignal::make_folder(pattern);
  if (!on_signal_) return base::fail(io_error_at(out_, std::strerror(errno)));
  stage_ = pattern;
  return {};
}

std::string PackageStaging::staged(std::string_view rel) const { return join(stage_, rel); }

base::Result<void> PackageStaging::commit(const std::vector<std::string>& pages, const std::vector<std::string>& media) {
  // The manifests go first, so no moment shows a package of old and new parts.
  for (const std::string& path : files_named(out_, is_manifest_name))
    if (auto r = remove_file(path); !r.ok()) return r;
  for (const char* folder : {"pages", "media"})
    if (auto r = unlink_if_link(join(out_, folder)); !r.ok()) return r;
  for (const std::string& path : files_named(join(out_, "pages"), is_page_name))
    if (auto r = remove_file(path); !r.ok()) return r;
  for (const std::string& path : files_named(join(out_, "media"), is_media_name))
    if (auto r = remove_file(path); !r.ok()) return r;
  if (auto r = make_folder(join(out_, "pages")); !r.ok()) return r;
  for (const std::string& page : pages)
    if (auto r = move_file(staged(page), join(out_, page)); !r.ok()) return r;
  if (!media.empty())
    if (auto r = make_folder(join(out_, "media")); !r.ok()) return r;
  for (const std::string& m : media)
    if (auto r = move_file(staged(m), join(out_, m)); !r.ok()) return r;
  if (auto r = move_file(staged(kStagedManifest), join(out_, "presentation.pptd")); !r.ok()) return r;
  committed_ = true;
  std::error_code ec;
  fs::remove_all(stage_, ec);
  if (media.empty()) ::rmdir(join(out_, "media").c_str());  // only when nothing else is left in it
  return {};
}

}  // namespace pptd::convert
