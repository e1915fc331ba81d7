#include "RRDesktopBridge/desktop_recording_lease.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "RecordReplayCore/session_store.hpp"

namespace rr {
namespace {

constexpr std::array<std::string_view, 3> kRaw = {"recording_owner_busy", "recording_owner_lock_unavailable",
                                                 "recording_owner_directory_invalid"};

base::Error failure(DesktopRecordingLease::Failure f) {
  return base::Error{std::string(DesktopRecordingLease::rawValue(f)), 0};
}

}  // namespace

std::string_view DesktopRecordingLease::rawValue(Failure f) { return kRaw[static_cast<size_t>(f)]; }

std::optional<DesktopRecordingLease::Failure> DesktopRecordingLease::failureFromRaw(std::string_view raw) {
  for (size_t i = 0; i < kRaw.size(); ++i) {
    if (kRaw[i] == raw) return static_cast<Failure>(i);
  }
  return std::nullopt;
}

base::Result<std::shared_ptr<DesktopRecordingLease>> DesktopRecordingLease::acquire(
    const std::filesystem::path& root) {
  const std::filesystem::path owner = root / kOwnerFolder;
  if (auto made = createPrivateDirectories(owner); !made) return made.failure();

  // The last component must be a real folder of ours: a symbolic link to one is refused.
  struct stat st {};
  if (::lstat(owner.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return failure(Failure::invalidOwnerDirectory);
  }
  const std::filesystem::path lock = owner / kLockFile;
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failure(Failure::unavailable);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return failure(Failure::busy);
  }
  return std::shared_ptr<DesktopRecordingLease>(new DesktopRecordingLease(fd));
}

DesktopRecordingLease::~DesktopRecordingLease() { release(); }

void DesktopRecordingLease::release() {
  if (descriptor_ < 0) return;
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace rr
