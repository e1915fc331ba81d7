#pragma once
// The recordings root and the session folders inside it:
//   root/<SESSION-ID>/session.json, events.jsonl, .recording.lock, actions.jsonl
//   root/.task-recordings/...   the same layout for task-only sessions
// Folders are created 0700. Session ids are canonical UUID text; any other id names no
// session and never becomes part of a path.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/session_meta.hpp"
#include "base/file_ops.hpp"
#include "base/folder_file_ops.hpp"
#include "base/result.hpp"

namespace rr {

inline constexpr std::string_view kSessionMetaFileName = "session.json";
inline constexpr std::string_view kEventsFileName = "events.jsonl";
inline constexpr std::string_view kLockFileName = ".recording.lock";
inline constexpr std::string_view kTaskRecordingsFolder = ".task-recordings";
// A session.json is a few hundred bytes; anything far beyond is not one and is not read.
inline constexpr std::size_t kMaxSessionMetaBytes = 1 << 20;

// True for 8-4-4-4-12 hexadecimal text (either case): the only ids that name sessions.
bool isSessionID(std::string_view id);

// Creates path and any missing folders above it, each one created getting mode 0700;
// existing folders are left as they are.
base::Result<void> createPrivateDirectories(const std::filesystem::path& path);

class SessionStore {
 public:
  explicit SessionStore(std::filesystem::path root) : root_(std::move(root)) {}

  // <Application Support>/vexa-record-replay/recordings; nothing is created.
  static std::filesystem::path defaultRoot();

  const std::filesystem::path& root() const { return root_; }
  SessionStore scoped(bool toTask) const;

  // Absent for an id that is not a session id.
  std::optional<std::filesystem::path> directory(std::string_view id) const;
  std::optional<std::filesystem::path> eventsURL(std::string_view id) const;
  std::optional<std::filesystem::path> lockURL(std::string_view id) const;
  std::optional<std::filesystem::path> metaURL(std::string_view id) const;

  // Replaces session.json whole (private file, mode 0600), creating the folders; or,
  // given the session's open folder, through that folder alone.
  base::Result<void> writeMeta(const SessionMeta& meta, base::FileOps* folder = nullptr) const;
  // Absent when there is no such session file.
  base::Result<std::optional<SessionMeta>> readMeta(std::string_view id, base::FileOps* folder = nullptr) const;
  // The session's folder, opened for the writes of a whole session: not a link, this
  // user's own (see base::FolderFileOps).
  base::Result<std::shared_ptr<base::FolderFileOps>> openFolder(std::string_view id) const;
  // Fails, saying why, when other users could swap the sessions in the root (or in the
  // task folder, when it exists): it must be this user's and written by nobody else, and
  // so must every folder above it (so nobody can swap the root itself). A root not made
  // yet passes when the folders above it do.
  base::Result<void> checkPrivateRoot() const;
  // Every readable session, oldest start first; never fails.
  std::vector<SessionMeta> allMetas() const;

  friend bool operator==(const SessionStore&, const SessionStore&) = default;

 private:
  std::filesystem::path root_;
};

}  // namespace rr
