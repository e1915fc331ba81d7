#include "share-extension/staged_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace share {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 20;

base::Error systemError(int error) { return base::fail(std::strerror(error), error); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

base::Error notRegular(const fs::path& path) {
  return base::fail("“" + path.filename().string() + "” is not a regular file", EINVAL);
}

base::Result<void> copyFile(const fs::path& from, const fs::path& to, const std::atomic<bool>& stop) {
  // Not blocking on open: a FIFO put in the file's place is seen by fstat, not waited on.
  Fd in{::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (in.fd < 0) return systemError(errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return systemError(errno);
  if (!S_ISREG(st.st_mode)) return notRegular(from);
  ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
  Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.fd < 0) return systemError(errno);
  std::vector<char> buffer(kChunk);
  for (;;) {
    if (stop.load()) return systemError(ECANCELED);
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return systemError(errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return systemError(errno);
      done += w;
    }
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return systemError(errno);  // a full disk may only tell here
  return {};
}

base::Result<void> copyTree(const fs::path& from, const fs::path& to, const std::atomic<bool>& stop,
                            const fs::path& relative, const LeftOut& leftOut) {
  const bool top = relative.empty();
  struct stat st {};
  if ((top ? ::stat(from.c_str(), &st) : ::lstat(from.c_str(), &st)) != 0) return systemError(errno);
  if (!top && leftOut && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) {
    leftOut(relative);
    return {};
  }
  if (S_ISREG(st.st_mode)) {
    auto copied = copyFile(from, to, stop);
    // Swapped for a FIFO or a device since the folder was read: left out as such.
    if (!copied && !top && copied.failure().code == EINVAL && leftOut) {
      leftOut(relative);
      return {};
    }
    return copied;
  }
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(from, ec);
    if (!ec) fs::create_symlink(target, to, ec);
    if (ec) return base::fail(ec.message(), ec.value());
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return notRegular(from);
  if (::mkdir(to.c_str(), 0700) != 0) return systemError(errno);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(from.c_str())) {
    while (dirent* e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(dir);
  } else {
    return systemError(errno);
  }
  for (const std::string& name : names) {
    if (stop.load()) return systemError(ECANCELED);
    if (auto r = copyTree(from / name, to / name, stop, relative / name, leftOut); !r) return r;
  }
  return {};
}

}  // namespace

base::Result<void> copyStaged(const fs::path& from, const fs::path& to, const std::atomic<bool>& stop,
                              const LeftOut& leftOut) {
  return copyTree(from, to, stop, fs::path(), leftOut);
}

base::Result<void> checkRegularFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return systemError(errno);
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  return {};
}

}  // namespace share
