#pragma once
// The recording service: owns at most one open recording session at a time. Every change
// (start, each captured event, pause and resume, stop, discard, recovery of sessions a
// dead recorder left open) goes through one object under one mutex, held across the file
// work. Times come from the clock given at construction.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/capture_filter.hpp"
#include "RecordReplayCore/event_normalizer.hpp"
#include "RecordReplayCore/recording_end_reason.hpp"
#include "RecordReplayCore/recording_pipeline.hpp"
#include "RecordReplayCore/session_lock.hpp"
#include "RecordReplayCore/session_meta.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/result.hpp"

namespace rr {

class RecordingService {
 public:
  using Clock = std::function<int64_t()>;

  struct Timing {
    bool paused = false;
    int64_t activeDurationMs = 0;
    friend bool operator==(const Timing&, const Timing&) = default;
  };

  // The service's own errors.
  static std::string alreadyRecordingText(std::string_view sessionID);
  static constexpr std::string_view kNotRecordingText = "no active recording";

  explicit RecordingService(SessionStore store, Clock now = &SessionMeta::now);

  base::Result<SessionMeta> start(RecordFilter filter, bool taskOnly);
  // The normaliser's decision, or absent when the event was not taken (another session
  // expected, paused, or no session recording).
  std::optional<NormalizerDecision> ingest(const RecordedEvent& event,
                                           const std::optional<std::string>& expectedSessionID = std::nullopt);
  RecordDisposition disposition(std::optional<int32_t> pid, const std::optional<EventApp>& app,
                                const std::optional<EventWindow>& window);
  void setInputEnabled(bool enabled);
  std::optional<Timing> timing(std::string_view sessionID);
  base::Result<SessionMeta> stop(RecordingEndReason reason);
  base::Result<SessionMeta> discardCompleted(std::string_view sessionID);
  std::vector<SessionMeta> recoverInterruptedSessions(bool taskOnly);

  std::optional<SessionMeta> latest();
  bool isRecording();
  bool isRecording(std::string_view sessionID);
  std::optional<int64_t> eventCount(std::string_view sessionID, bool taskOnly);
  std::optional<int64_t> suppressedEventCount(const SessionMeta& meta);

  // Snapshots, taken under the lock.
  std::optional<SessionMeta> meta();
  RecordFilter filter();
  const SessionStore& store() const { return store_; }

 private:
  bool isOpenLocked() const { return meta_ && !meta_->endReason; }
  SessionStore sessionStoreLocked() const;
  int64_t pausedAtLocked(int64_t t) const;
  int64_t activeAtLocked(int64_t t) const;
  RecordedEvent serviceEvent(EventKind kind, int64_t timestampMs) const;

  std::optional<SessionMeta> meta_;
  // The session's folder as opened at its start: every later write goes through it.
  std::shared_ptr<base::FolderFileOps> folder_;
  std::unique_ptr<RecordingPipeline> pipeline_;
  const SessionStore store_;
  std::mutex lock_;
  const Clock now_;
  bool acceptsInput_ = true;
  std::optional<int64_t> pauseStartedAtMs_;
  int64_t pausedDurationMs_ = 0;
  bool hasPaused_ = false;
  std::unique_ptr<SessionLock> sessionLock_;
  std::optional<std::pair<std::string, int64_t>> endedEventCount_;
  RecordFilter filter_ = RecordFilter::standard();
  std::map<SuppressionReason, int64_t> suppressedCounts_;
};

}  // namespace rr
