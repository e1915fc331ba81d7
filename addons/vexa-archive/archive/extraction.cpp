#include "archive/extraction.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "archive/gzip_reader.hpp"
#include "archive/small_files.hpp"
#include "archive/tar_reader.hpp"
#include "archive/unpack.hpp"

namespace addons::archive {
namespace {

constexpr std::size_t kReadBuffer = 0x40000;
constexpr int kLinkTries = 128;

std::atomic<std::uint64_t> temporary_link_counter{0};

IoError nul_in_path() { return IoError::custom(IoKind::InvalidInput, "file name contained an unexpected NUL byte"); }

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

IoResult<void> create_directory_all(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int err = errno;
  struct stat st;
  if (err == EEXIST) {
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return IoError::fromErrno(EEXIST);
  }
  if (err != ENOENT) return IoError::fromErrno(err);
  std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash == std::string::npos || slash == 0) return IoError::fromErrno(err);
  if (auto r = create_directory_all(path.substr(0, slash)); !r) return r;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  err = errno;
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return IoError::fromErrno(err);
}

// True when the folder holds an entry, or when reading its first entry failed.
IoResult<bool> folder_has_entries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return IoError::fromErrno(errno);
  bool found = false;
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(dir);
    if (!d) {
      found = errno != 0;
      break;
    }
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// A hard link whose target name is taken: link the source under a fresh name beside
// the target and rename it over the target. Gives back the original error when the
// replacement cannot be done safely.
IoResult<void> replace_hard_link(const TarEntry& entry, const UnpackContext& ctx, IoError original) {
  const std::string& d = ctx.destination;
  EntryPathParts path = split_entry_path(entry.path);
  if (path.rooted || path.has_parent_ref || path.parts.empty()) return original;
  std::string target = d;
  for (auto part : path.parts) (target += '/') += part;
  std::string parent_path = target.substr(0, target.find_last_of('/'));
  auto parent = canonicalize(parent_path);
  if (!parent) return std::move(parent).error();
  if (!path_within(*parent, d)) return original;
  if (!entry.link_name) return original;
  const std::string joined = d + "/" + *entry.link_name;
  auto source = canonicalize(joined);
  if (!source) return std::move(source).error();
  if (!path_within(*source, d)) return original;
  struct stat st;
  if (::lstat(joined.c_str(), &st) != 0) return IoError::fromErrno(errno);  // a link as source is refused
  if (!S_ISREG(st.st_mode)) return original;
  std::string temp;
  bool linked = false;
  for (int i = 0; i < kLinkTries && !linked; ++i) {
    std::uint64_t n = temporary_link_counter.fetch_add(1, std::memory_order_relaxed);
    temp = *parent + "/.vexa-archive-link-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    if (::link(source->c_str(), temp.c_str()) == 0) {
      linked = true;
    } else if (errno != EEXIST) {
      return IoError::fromErrno(errno);
    }
  }
  if (!linked) return original;
  const std::string final_target = *parent + "/" + std::string(path.parts.back());
  int rename_rc = ::rename(temp.c_str(), final_target.c_str());
  int rename_err = errno;
  int unlink_rc = ::unlink(temp.c_str());
  int unlink_err = errno;
  if (rename_rc != 0) return IoError::fromErrno(rename_err);
  if (unlink_rc != 0 && unlink_err != ENOENT) return IoError::fromErrno(unlink_err);
  return {};
}

double elapsed_ms(const timespec& start) {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  time_t sec = now.tv_sec - start.tv_sec;
  long nsec = now.tv_nsec - start.tv_nsec;
  if (nsec < 0) {
    --sec;
    nsec += 1000000000L;
  }
  return (static_cast<double>(sec) + static_cast<double>(nsec) / 1e9) * 1000.0;
}

}  // namespace

IoResult<ExtractionResult> run_extraction(const std::string& archive, const std::string& destination,
                                          unsigned workers) {
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  if (archive.find('\0') != std::string::npos) return nul_in_path();
  if (destination.find('\0') != std::string::npos) return nul_in_path();

  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IoError::fromErrno(errno);
  FileCloser closer{fd};
  GzipReader gzip(fd, kReadBuffer);
  BufferedReader decompressed(gzip, kReadBuffer);
  TarReader tar(decompressed);

  if (auto r = create_directory_all(destination); !r) return std::move(r).error();
  auto canonical = canonicalize(destination);
  if (!canonical) return std::move(canonical).error();
  UnpackContext ctx{std::move(*canonical), current_umask()};
  auto non_empty = folder_has_entries(ctx.destination);
  if (!non_empty) return std::move(non_empty).error();

  auto pool = FileWorkerPool::start(workers);
  if (!pool) return std::move(pool).error();
  SmallFileBatch batch(**pool, ctx);
  SafeDirectorySet safe;
  FolderWalk walk(ctx);  // this thread's, for entries unpacked in archive order and the folders
  std::vector<TarEntry> directories;
  bool fast_path = true;
  std::uint32_t entries = 0;

  // Entries in archive order. A failure met while a batch is being written is reported
  // only after that batch: its files, and any failure of theirs, come first.
  auto unpack_entries = [&]() -> IoResult<void> {
    for (;;) {
      auto next = tar.next();
      if (!next) return std::move(next).error();
      if (!*next) break;
      TarEntry& entry = **next;
      ++entries;
      if (entry.type == tar_type::kDirectory) {
        directories.push_back(std::move(entry));
        continue;
      }
      if (fast_path && entry.is_regular()) {
        auto attempt = attempt_small_file(tar, entry, *non_empty, safe, batch);
        if (!attempt) return std::move(attempt).error();
        if (*attempt == Attempt::taken) continue;
      } else if (!entry.is_regular()) {
        fast_path = false;
      }
      if (auto r = batch.flush(); !r) return r;
      auto unpacked = unpack_entry(tar, entry, ctx, walk);
      if (unpacked) continue;
      IoError error = std::move(unpacked).error();
      if (entry.type == tar_type::kHardLink && error.kind == IoKind::AlreadyExists) {
        if (auto r = replace_hard_link(entry, ctx, std::move(error)); !r) return r;
        continue;
      }
      return error;
    }
    return batch.flush();
  };
  if (auto r = unpack_entries(); !r) return batch.failure_after(std::move(r).error());

  // Deepest first, so a read-only folder is closed only after everything inside it.
  std::stable_sort(directories.begin(), directories.end(),
                   [](const TarEntry& a, const TarEntry& b) { return a.path > b.path; });
  for (const auto& dir : directories)
    if (auto r = unpack_entry(tar, dir, ctx, walk); !r) return std::move(r).error();

  char scratch[16384];
  for (;;) {
    auto r = decompressed.read(scratch, sizeof scratch);
    if (!r) return std::move(r).error();
    if (*r == 0) break;
  }
  pool->reset();
  return ExtractionResult{entries, elapsed_ms(start)};
}

}  // namespace addons::archive
