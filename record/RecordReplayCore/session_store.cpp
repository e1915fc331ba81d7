#include "RecordReplayCore/session_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/file_ops.hpp"
#include "base/folder_file_ops.hpp"
#include "base/private_file.hpp"
#include "base/uuid.hpp"
#include "platform/paths.hpp"

namespace rr {
namespace fs = std::filesystem;

bool isSessionID(std::string_view id) { return base::Uuid::parse(id).has_value(); }

base::Result<void> createPrivateDirectories(const fs::path& path) {
  if (path.empty()) return {};
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return base::posixError(ENOTDIR, "create folder " + path.string());
  }
  fs::path parent = path.parent_path();
  if (parent != path) {
    auto r = createPrivateDirectories(parent);
    if (!r) return r;
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};
    return base::posixError(errno, "create folder " + path.string());
  }
  // The umask may have narrowed it; the folder is ours, so state the mode outright.
  ::chmod(path.c_str(), 0700);
  return {};
}

fs::path SessionStore::defaultRoot() {
  // Without any home folder the recordings stay beside the working folder.
  fs::path support = platform::applicationSupportDirectory().value_or(fs::path("."));
  return support / "vexa-record-replay" / "recordings";
}

SessionStore SessionStore::scoped(bool toTask) const {
  if (!toTask) return *this;
  return SessionStore(root_ / kTaskRecordingsFolder);
}

std::optional<fs::path> SessionStore::directory(std::string_view id) const {
  if (!isSessionID(id)) return std::nullopt;
  return root_ / fs::path(std::string(id));
}

std::optional<fs::path> SessionStore::eventsURL(std::string_view id) const {
  auto d = directory(id);
  if (!d) return std::nullopt;
  return *d / kEventsFileName;
}

std::optional<fs::path> SessionStore::lockURL(std::string_view id) const {
  auto d = directory(id);
  if (!d) return std::nullopt;
  return *d / kLockFileName;
}

std::optional<fs::path> SessionStore::metaURL(std::string_view id) const {
  auto d = directory(id);
  if (!d) return std::nullopt;
  return *d / kSessionMetaFileName;
}

base::Result<void> SessionStore::writeMeta(const SessionMeta& meta, base::FileOps* folder) const {
  auto dir = directory(meta.id);
  if (!dir) return base::posixError(ENOENT, "no session " + meta.id);
  if (!folder) {
    auto made = createPrivateDirectories(*dir);
    if (!made) return made;
  }
  auto bytes = meta.encode();
  if (!bytes) return bytes.failure();
  return base::writePrivateFile((*dir / kSessionMetaFileName).string(), *bytes,
                                folder ? *folder : base::FileOps::system());
}

base::Result<std::optional<SessionMeta>> SessionStore::readMeta(std::string_view id, base::FileOps* folder) const {
  auto url = metaURL(id);
  if (!url) return std::optional<SessionMeta>();
  base::FileOps& ops = folder ? *folder : base::FileOps::system();
  struct ::stat st {};
  if (ops.stat(url->string(), st) != 0) {
    if (errno != ENOENT) return base::posixError(errno, "read " + url->string());
    return std::optional<SessionMeta>();
  }
  auto bytes = base::readFileUpTo(ops, url->string(), kMaxSessionMetaBytes, "read " + url->string());
  if (!bytes) return bytes.failure();
  auto meta = SessionMeta::decode(*bytes);
  if (!meta) return meta.failure();
  return std::optional<SessionMeta>(std::move(*meta));
}

base::Result<std::shared_ptr<base::FolderFileOps>> SessionStore::openFolder(std::string_view id) const {
  auto dir = directory(id);
  if (!dir) return base::posixError(ENOENT, "no session " + std::string(id));
  return base::FolderFileOps::open(dir->string());
}

base::Result<void> SessionStore::checkPrivateRoot() const {
  auto check = [](const fs::path& folder, bool mustExist) -> base::Result<void> {
    struct ::stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      if (errno == ENOENT && !mustExist) return {};
      return base::posixError(errno, "recordings folder " + folder.string());
    }
    if (auto why = base::unsafeFolderReason(st))
      return base::fail("the recordings folder " + folder.string() + " " + *why +
                        ", who could then read or replace recordings; make it private to you (chmod 700) and try "
                        "again");
    return {};
  };
  const fs::path task = root_.filename() == kTaskRecordingsFolder ? root_ : root_ / kTaskRecordingsFolder;
  const fs::path main = root_.filename() == kTaskRecordingsFolder ? root_.parent_path() : root_;
  // Whoever can write a folder above the root can put a link to any folder of this
  // user's in its place between two recordings, and the next session would land there.
  if (auto above = base::swappableAncestor(fs::absolute(main).string()))
    return base::fail("the folder " + above->folder + " above the recordings folder " + main.string() + " " +
                      above->reason + ", who could then read or replace recordings; make it private to you (chmod 700) "
                      "and try again");
  if (auto r = check(main, false); !r) return r;
  return check(task, false);
}

std::vector<SessionMeta> SessionStore::allMetas() const {
  std::vector<SessionMeta> metas;
  std::error_code ec;
  fs::directory_iterator it(root_, ec);
  if (ec) return metas;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code dirEc;
    // A symbolic link is not a session folder, wherever it points.
    if (it->symlink_status(dirEc).type() != fs::file_type::directory || dirEc) continue;
    auto meta = readMeta(name);
    // A file that names another session does not describe this folder; every look-up
    // by its id would land elsewhere.
    if (meta && meta->has_value() && (*meta)->id == name) metas.push_back(std::move(**meta));
  }
  std::stable_sort(metas.begin(), metas.end(), [](const SessionMeta& a, const SessionMeta& b) {
    return a.startedAtMs < b.startedAtMs;
  });
  return metas;
}

}  // namespace rr
