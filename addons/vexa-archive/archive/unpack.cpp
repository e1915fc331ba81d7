#include "archive/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace addons::archive {
namespace {

constexpr std::size_t kCopyBuffer = 256 * 1024;
constexpr std::size_t kSmallCopy = 16 * 1024;

IoError failed_to_unpack(const std::string& target, int err) {
  return IoError::fromErrno(err).wrapped("failed to unpack `" + target + "`");
}
// The header's permission bits; set-user-ID, set-group-ID and sticky bits are dropped.
mode_t archive_mode(const TarEntry& e) { return static_cast<mode_t>(e.mode & 0777); }

std::string join(std::string base, std::string_view part) {
  if (base.empty() || base.back() != '/') base += '/';
  base.append(part);
  return base;
}

// Where an entry goes: its name in the folder the walk opened, and its path for messages.
struct Target {
  int dir;
  std::string name;
  std::string path;
};

// Removes a file or symbolic link standing where an entry goes; a folder stays (and the
// caller's create then fails on it).
void remove_non_directory(const Target& t) {
  struct stat st;
  if (::fstatat(t.dir, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(t.dir, t.name.c_str(), 0);
}

IoResult<void> write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return IoError::fromErrno(errno);
    }
    if (w == 0) return IoError::custom(IoKind::WriteZero, "failed to write whole buffer");
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

IoResult<Unpacked> write_file(TarReader& reader, const TarEntry& e, const Target& t, const UnpackContext& ctx) {
  const std::string& target = t.path;
  // Created with the entry's bits when the mask keeps them all; else owner-only while the
  // data goes in and the bits applied afterwards. A fresh descriptor may write even when
  // those bits do not allow it.
  const bool final_mode = ctx.umask && (archive_mode(e) & *ctx.umask) == 0;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const mode_t mode = final_mode ? archive_mode(e) : 0600;
    fd = ::openat(t.dir, t.name.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && attempt == 0) {
      remove_non_directory(t);
      continue;
    }
    if (fd < 0) {
      // An existing folder answers EEXIST; report it as what it is.
      int err = errno;
      struct stat st;
      if (err == EEXIST && ::fstatat(t.dir, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        err = EISDIR;
      return failed_to_unpack(target, err);
    }
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(e.size, kCopyBuffer));
  // Most files of a source tree fit the stack; only larger ones take a buffer of their own.
  char small[kSmallCopy];
  std::unique_ptr<char[]> large(cap > kSmallCopy ? new char[cap] : nullptr);
  char* const buf = large ? large.get() : small;
  auto copy = [&](std::uint64_t count) -> IoResult<void> {
    while (count > 0) {
      auto r = reader.read_data(buf, static_cast<std::size_t>(std::min<std::uint64_t>(count, cap)));
      if (!r) return std::move(r).error();
      if (*r == 0) return IoError::custom(IoKind::UnexpectedEof, "truncated tar entry");
      if (auto w = write_all(fd, buf, *r); !w) {
        auto err = std::move(w).error();
        if (err.osCode) return failed_to_unpack(target, *err.osCode);
        return err;
      }
      count -= *r;
    }
    return {};
  };
  if (e.type == tar_type::kGnuSparse && (e.real_size > 0 || !e.sparse.empty())) {
    // Pieces go to their offsets; what lies between stays a hole.
    for (const auto& [offset, length] : e.sparse) {
      if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return failed_to_unpack(target, errno);
      if (auto r = copy(length); !r) return r.error();
    }
    if (::ftruncate(fd, static_cast<off_t>(e.real_size)) != 0) return failed_to_unpack(target, errno);
  } else if (auto r = copy(e.size); !r) {
    return r.error();
  }
  // A mask changed meanwhile (by another thread of the process) is caught here: looking is
  // cheaper than a change of mode.
  bool has_mode = final_mode;
  if (has_mode) {
    struct stat st;
    has_mode = ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == archive_mode(e);
  }
  if (!has_mode && ::fchmod(fd, archive_mode(e)) != 0) return failed_to_unpack(target, errno);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::min<std::uint64_t>(e.mtime, INT64_MAX));
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (::futimens(fd, times) != 0) return failed_to_unpack(target, errno);
  return Unpacked::written;
}

IoResult<Unpacked> make_directory(const TarEntry& e, const Target& t, const UnpackContext& ctx) {
  const std::string& target = t.path;
  if (::mkdirat(t.dir, t.name.c_str(), 0777) != 0) {
    int err = errno;
    struct stat st;
    if (err != EEXIST || ::fstatat(t.dir, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return failed_to_unpack(target, err);
    if (S_ISLNK(st.st_mode)) {
      auto resolved = canonicalize(target);
      if (!resolved) return failed_to_unpack(target, resolved.error().osCode.value_or(EIO));
      if (!path_within(*resolved, ctx.destination)) return outside_destination(ctx);
      if (::stat(resolved->c_str(), &st) != 0) return failed_to_unpack(target, errno);
      if (!S_ISDIR(st.st_mode)) return failed_to_unpack(target, EEXIST);
      if (::chmod(resolved->c_str(), archive_mode(e)) != 0) return failed_to_unpack(target, errno);
      return Unpacked::written;
    }
    if (!S_ISDIR(st.st_mode)) return failed_to_unpack(target, EEXIST);
  }
  if (::fchmodat(t.dir, t.name.c_str(), archive_mode(e), 0) != 0) return failed_to_unpack(target, errno);
  return Unpacked::written;
}

// The link text is kept as the archive has it, even when it leads out of the destination:
// nothing is later written through it (parents must resolve inside, files replace it).
IoResult<Unpacked> make_symlink(const TarEntry& e, const Target& t) {
  const std::string& target = t.path;
  const std::string text = e.link_name.value_or("");
  if (::symlinkat(text.c_str(), t.dir, t.name.c_str()) != 0) {
    if (errno != EEXIST) return failed_to_unpack(target, errno);
    remove_non_directory(t);
    if (::symlinkat(text.c_str(), t.dir, t.name.c_str()) != 0) return failed_to_unpack(target, errno);
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::min<std::uint64_t>(e.mtime, INT64_MAX));
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(t.dir, t.name.c_str(), times, AT_SYMLINK_NOFOLLOW);  // best effort, as for any link
  return Unpacked::written;
}

IoResult<Unpacked> make_hard_link(const TarEntry& e, const Target& t, const UnpackContext& ctx) {
  const std::string& target = t.path;
  const std::string link_name = e.link_name.value_or("");
  EntryPathParts src = split_entry_path(link_name);
  if (src.has_parent_ref) return outside_destination(ctx);
  std::string source = ctx.destination;
  if (!src.parts.empty()) {
    std::string parent = ctx.destination;
    for (std::size_t i = 0; i + 1 < src.parts.size(); ++i) parent = join(parent, src.parts[i]);
    if (auto real = canonicalize(parent); real) {
      if (!path_within(*real, ctx.destination)) return outside_destination(ctx);
      parent = std::move(*real);
    }
    source = join(parent, src.parts.back());
  }
  if (::linkat(AT_FDCWD, source.c_str(), t.dir, t.name.c_str(), 0) != 0) return failed_to_unpack(target, errno);
  return Unpacked::written;
}

IoResult<Unpacked> make_fifo(const TarEntry& e, const Target& t) {
  const std::string& target = t.path;
  if (::mkfifoat(t.dir, t.name.c_str(), 0600) != 0) {
    if (errno != EEXIST) return failed_to_unpack(target, errno);
    remove_non_directory(t);
    if (::mkfifoat(t.dir, t.name.c_str(), 0600) != 0) return failed_to_unpack(target, errno);
  }
  if (::fchmodat(t.dir, t.name.c_str(), archive_mode(e), 0) != 0) return failed_to_unpack(target, errno);
  return Unpacked::written;
}

}  // namespace

EntryPathParts split_entry_path(std::string_view path) {
  EntryPathParts out;
  if (!path.empty() && path.front() == '/') out.rooted = true;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") out.has_parent_ref = true;
    out.parts.push_back(part);
  }
  return out;
}

bool path_within(std::string_view path, std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root == "/") return !path.empty() && path.front() == '/';
  if (path.substr(0, root.size()) != root) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

IoResult<std::string> canonicalize(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    return IoError::custom(IoKind::InvalidInput, "file name contained an unexpected NUL byte");
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return IoError::fromErrno(errno);
  std::string out(real);
  std::free(real);
  return out;
}

std::optional<mode_t> current_umask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "\nUmask:");
  if (!at) return std::nullopt;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(at + 7, &end, 8);
  if (end == at + 7 || mask > 0777) return std::nullopt;
  return static_cast<mode_t>(mask);
}

IoError failed_to_create(const std::string& dir, int err) {
  return IoError::fromErrno(err).wrapped("failed to create `" + dir + "`");
}

IoError outside_destination(const UnpackContext& context) {
  return IoError::custom(IoKind::Other, "trying to unpack outside of destination path: " + context.destination);
}

IoResult<Unpacked> unpack_entry(TarReader& reader, const TarEntry& e, const UnpackContext& ctx, FolderWalk& walk) {
  if (e.path.find('\0') != std::string::npos) return Unpacked::skipped;
  EntryPathParts path = split_entry_path(e.path);
  if (path.has_parent_ref || path.parts.empty()) return Unpacked::skipped;
  switch (e.type) {
    case tar_type::kCharDevice:
    case tar_type::kBlockDevice:
    case tar_type::kPaxGlobal:
    case 'V':  // volume label
      return Unpacked::skipped;
    default:
      break;
  }
  auto parent = walk.enter(path.parts, path.parts.size() - 1);
  if (!parent) return std::move(parent).error();
  const std::string_view name = path.parts.back();
  const Target target{parent->fd, std::string(name), join(parent->path, name)};
  switch (e.type) {
    case tar_type::kDirectory:
      return make_directory(e, target, ctx);
    case tar_type::kSymlink:
      return make_symlink(e, target);
    case tar_type::kHardLink:
      return make_hard_link(e, target, ctx);
    case tar_type::kFifo:
      return make_fifo(e, target);
    default:
      // Old archives mark folders by a trailing "/" on a file entry.
      if (e.is_regular() && !e.path.empty() && e.path.back() == '/') return make_directory(e, target, ctx);
      return write_file(reader, e, target, ctx);
  }
}

}  // namespace addons::archive
