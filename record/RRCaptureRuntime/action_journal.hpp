#pragma once
// The action journal: computer-use actions of an agent written beside a recording, as
// lines of actions.jsonl (accepted, started, finished; a cutoff line at the end and gap
// lines counting what had to be left out). Callers never wait for the disk: lines are
// written in order on one serial queue under item and byte limits. Any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RecordReplayCore/action_record.hpp"
#include "RecordReplayCore/capture_filter.hpp"
#include "RecordReplayCore/session_meta.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/folder_file_ops.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class RecordingActionJournal {
 public:
  static constexpr std::string_view kAlreadyRecording = "Action journal already belongs to a recording.";
  static constexpr std::string_view kUnavailable =
      "Action recording could not create its journal; no capture was started.";
  static constexpr std::string_view kOverflowWarning = "Action recording has gaps (journal_overflow).";
  static constexpr std::string_view kIOWarning = "Action recording is incomplete (journal_io_failed).";
  static constexpr std::string_view kActionsFileName = "actions.jsonl";
  static constexpr std::size_t kMaxLineBytes = 245'760;
  static constexpr std::size_t kRememberedSessions = 16;

  struct Ticket {
    base::Uuid token;
    base::Uuid generation;
    std::string actionID;
    std::string recordingID;
  };
  struct SessionInfo {
    std::string actionsPath;
    std::int64_t actionCount = 0;
  };

  // Writes a line's bytes; the default is one write(2) on an O_APPEND descriptor. Tests
  // replace it to fail or cut writes short.
  using LineWriter = std::function<base::Result<void>(const std::string& path, const std::string& line)>;

  // Without a writer, lines are appended through the session's folder as opened when the
  // session began, never by its path again.
  RecordingActionJournal(std::size_t maxQueuedItems, std::size_t maxQueuedBytes, std::size_t maxPendingActions,
                         LineWriter writer = nullptr);
  ~RecordingActionJournal();

  base::Result<void> beginSession(const SessionMeta& meta, const SessionStore& store, const RecordFilter& filter,
                                  const std::optional<base::Uuid>& taskID);
  std::shared_ptr<Ticket> begin(const std::string& actionID, const RecordedActionClient& client,
                                const std::string& tool, const std::optional<base::Uuid>& taskID);
  void started(const Ticket& ticket, const std::optional<RecordedActionTarget>& target,
               const RecordedAction::Parameters& parameters, const std::vector<std::string>& omitted);
  void finish(const Ticket& ticket, const RecordedActionOutcome& outcome);
  bool endSession(const std::string& sessionID, bool discard);
  std::optional<SessionInfo> sessionInfo(const std::string& sessionID);
  std::optional<std::string> lastWarning(const std::string& sessionID);
  void drain();

  // One write of the whole line on an append-only descriptor; a short write is cut back
  // so a full disk never leaves half a line for the next one to join.
  static base::Result<void> appendLine(const std::string& path, const std::string& line);
  static base::Result<void> appendLine(const std::string& path, const std::string& line, base::FileOps& ops);

 private:
  struct Pending {
    std::string actionID;
    bool started = false;
    bool hidesContent = false;
  };
  struct Session {
    std::string id;
    base::Uuid generation;
    std::string url;
    std::shared_ptr<base::FolderFileOps> folder;
    RecordFilter filter = RecordFilter::standard();
    std::optional<base::Uuid> taskID;
    std::map<std::string, Pending> pending;  // by ticket token text
    bool closed = false;
    bool discard = false;
    std::optional<std::string> warning;
    std::size_t queuedItems = 0;
    std::size_t queuedBytes = 0;
    std::int64_t dropped = 0;
    bool gapQueued = false;
    std::uint64_t sequence = 0;  // writer queue only
    std::int64_t actionCount = 0;
  };

  RecordedAction makeLine(const Session& s, RecordedAction::Phase phase) const;
  std::shared_ptr<Session> activeFor(const Ticket& ticket);
  bool queueLocked(const std::shared_ptr<Session>& s, RecordedAction line);
  void dropLocked(const std::shared_ptr<Session>& s);
  void writeLine(const std::shared_ptr<Session>& s, RecordedAction line);
  void setIOWarningLocked(Session& s);

  std::mutex lock_;
  platform::Queue writer_;
  std::shared_ptr<Session> active_;
  std::vector<std::shared_ptr<Session>> recent_;
  const std::size_t maxQueuedItems_;
  const std::size_t maxQueuedBytes_;
  const std::size_t maxPendingActions_;
  LineWriter lineWriter_;
};

}  // namespace rr
