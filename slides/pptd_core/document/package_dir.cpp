#include "pptd_core/document/package_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

#include "pptd_core/document/file_text.hpp"

namespace pptd {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::vector<std::string_view> components(std::string_view rel) {
  std::vector<std::string_view> parts;
  while (!rel.empty()) {
    std::size_t slash = rel.find('/');
    std::string_view part = rel.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  return parts;
}

base::Error io_error(const std::string& path, int err) {
  return base::fail("IO error for operation on " + path + ": " + system_error_text(err));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

base::Result<PackageDir> PackageDir::open(std::string path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return io_error(path, errno);
  return PackageDir(std::move(path), fd);
}

PackageDir::PackageDir(PackageDir&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

PackageDir& PackageDir::operator=(PackageDir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PackageDir::~PackageDir() {
  if (fd_ >= 0) ::close(fd_);
}

std::string PackageDir::display_path(std::string_view rel) const {
  if (rel.empty()) return path_;
  if (!path_.empty() && path_.back() == '/') return path_ + std::string(rel);
  return path_ + "/" + std::string(rel);
}

base::Result<int> PackageDir::open_dir(std::string_view rel) const {
  Fd cur(::dup(fd_));
  if (cur.get() < 0) return base::fail(system_error_text(errno));
  for (std::string_view part : components(rel)) {
    if (part == "." || part == "..") return base::fail(system_error_text(EINVAL));
    int next = ::openat(cur.get(), std::string(part).c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return base::fail(system_error_text(errno));
    cur.reset(next);
  }
  return cur.release();
}

base::Result<int> PackageDir::open_parent(std::string_view rel, std::string* name) const {
  std::vector<std::string_view> parts = components(rel);
  if (parts.empty() || parts.back() == "." || parts.back() == "..") {
    return base::fail(system_error_text(EINVAL));
  }
  *name = std::string(parts.back());
  std::string_view dir = rel.substr(0, static_cast<std::size_t>(parts.back().data() - rel.data()));
  return open_dir(dir);
}

base::Result<std::vector<std::string>> PackageDir::regular_files() const {
  std::vector<std::string> files;
  std::deque<std::string> pending{""};
  while (!pending.empty()) {
    std::string rel = std::move(pending.front());
    pending.pop_front();
    auto dirfd = open_dir(rel);
    if (!dirfd.ok()) {
      return base::fail("IO error for operation on " + display_path(rel) + ": " + dirfd.error());
    }
    DIR* dir = ::fdopendir(*dirfd);
    if (!dir) {
      int err = errno;
      ::close(*dirfd);
      return io_error(display_path(rel), err);
    }
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) {
          int err = errno;
          ::closedir(dir);
          return io_error(display_path(rel), err);
        }
        break;
      }
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        ::closedir(dir);
        return io_error(display_path(child), err);
      }
      if (S_ISREG(st.st_mode)) {
        files.push_back(std::move(child));
      } else if (S_ISDIR(st.st_mode)) {
        pending.push_back(std::move(child));
      }
    }
    ::closedir(dir);
  }
  return files;
}

base::Result<std::string> PackageDir::read_file(std::string_view rel) const {
  return read_file_up_to(rel, UINT64_MAX);
}

base::Result<std::string> PackageDir::read_file_up_to(std::string_view rel, std::uint64_t max_bytes) const {
  std::string name;
  auto dirfd = open_parent(rel, &name);
  if (!dirfd.ok()) return base::fail(dirfd.error());
  Fd dir(*dirfd);
  Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return base::fail(system_error_text(errno));
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return base::fail(system_error_text(errno));
  if (S_ISDIR(st.st_mode)) return base::fail(system_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return base::fail(system_error_text(EINVAL));
  return read_open_file(file.get(), max_bytes);
}

base::Result<void> PackageDir::replace_file(std::string_view rel, std::string_view bytes) const {
  std::string name;
  auto dirfd = open_parent(rel, &name);
  if (!dirfd.ok()) return base::fail(dirfd.error());
  Fd dir(*dirfd);
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return base::fail(system_error_text(errno));
  }
  if (S_ISLNK(st.st_mode)) return base::fail(system_error_text(ELOOP));
  if (!S_ISREG(st.st_mode)) return base::fail(system_error_text(EINVAL));

  static std::atomic<unsigned> counter{0};
  std::string temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
  Fd out(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  st.st_mode & 0777));
  if (out.get() < 0) return base::fail(system_error_text(errno));
  int err = 0;
  if (::fchmod(out.get(), st.st_mode & 0777) != 0 || !write_all(out.get(), bytes) ||
      ::fsync(out.get()) != 0) {
    err = errno;
  }
  if (::close(out.release()) != 0 && err == 0) err = errno;
  if (err == 0 && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return base::fail(system_error_text(err));
  }
  return {};
}

}  // namespace pptd
