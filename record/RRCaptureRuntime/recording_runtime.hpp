#pragma once
// The recording state machine of a process: opens sessions, starts capture, shows the
// controls, enforces the time limit and the owner lease, ends sessions, keeps controls on
// screen for a submission, and sends the completion notice. Main thread only; every
// refusal is a reply.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "RRCaptureRuntime/completion_notification.hpp"
#include "RRCaptureRuntime/runtime_environment.hpp"
#include "RRControlContract/record_command.hpp"
#include "RRControlContract/record_reply.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "base/uuid.hpp"

namespace rr {

enum class RecordingRuntimePhase : std::uint8_t { idle, starting, recording, stopping, shutdown };

class RecordingRuntime : public std::enable_shared_from_this<RecordingRuntime> {
 public:
  static constexpr std::size_t kKeptReceipts = 16;
  static constexpr std::string_view kSessionChanged = "recording_session_changed";
  static constexpr std::string_view kReviewUnavailable = "recording_review_unavailable";
  static constexpr std::string_view kDiscardFailed = "recording_discard_failed";

  // Recovers sessions that a dead process left open.
  static std::shared_ptr<RecordingRuntime> make(SessionStore store, RecordingRuntimeEnvironment environment);
  ~RecordingRuntime();
  RecordingRuntime(const RecordingRuntime&) = delete;
  RecordingRuntime& operator=(const RecordingRuntime&) = delete;

  RRRecordReply handle(RRRecordCommand command, const std::optional<base::Uuid>& requesterTaskID, bool taskOnly,
                       bool retainControlsAfterStop);
  void shutdown();
  bool isRecording();
  bool isShuttingDown() const { return shuttingDown_; }
  RecordingRuntimePhase phase() const { return phase_; }

  RRRecordReply start(const RecordingNotificationTarget& target, const std::optional<base::Uuid>& requesterTaskID,
                      bool taskOnly);
  RRRecordReply completedRecording(const std::string& startedAt, const std::optional<base::Uuid>& requesterTaskID);
  RRRecordReply discardCompleted(const std::string& sessionID);
  RRRecordReply finishStopPresentation(const std::string& sessionID);
  RRRecordReply showFailurePresentation(const std::string& sessionID, RecordingFailurePresentation failure);
  RRRecordReply presentationStatus(const std::string& sessionID);

  // For tests and the host.
  RecordingService& service() { return *service_; }
  const SessionStore& store() const { return store_; }
  const std::optional<std::string>& retainedControlsSessionID() const { return retainedControlsSessionID_; }
  bool controlsVisible() const { return controlsVisible_; }
  std::size_t keptReceiptCount() const { return scopedReceipts_.size(); }
  RecordingCompletionNotification& completionNotification() { return completionNotification_; }

 private:
  RecordingRuntime(SessionStore store, RecordingRuntimeEnvironment environment);

  RRRecordReply startSequence(const std::optional<base::Uuid>& taskID, bool retainControlsAfterStop);
  RRRecordReply undoStart(const base::Error& error);
  RRRecordReply stop(RecordingEndReason reason);
  RRRecordReply stopWithoutLiveSession(RecordingEndReason reason);
  bool stopCapture(bool discard);
  void hideControls();
  RRRecordReply withActionWarning(RRRecordReply reply);
  void finishShutdown();
  void releaseLease();

  void onControlAction(const std::string& sessionID, bool canPause, RecordingControlAction action);
  void finishFromCallback(const std::string& sessionID, RecordingEndReason reason);
  void changeInput(bool paused, const std::string& sessionID);
  void scheduleDeadline(const std::string& sessionID);
  void cancelDeadline();
  void onDeadline(const std::string& sessionID, std::int64_t generation);

  void showStopFailure();
  void notifyCompletion(const SessionMeta& meta);

  std::shared_ptr<RecordingService> service_;
  SessionStore store_;
  std::optional<std::string> retainedControlsSessionID_;
  std::optional<std::string> presentationAction_;
  RecordingRuntimeEnvironment environment_;
  std::shared_ptr<RecordingCaptureSession> capture_;
  std::optional<base::Uuid> recordingTaskID_;
  std::deque<std::pair<base::Uuid, RRRecordReply>> scopedReceipts_;
  std::shared_ptr<RecordingRuntimeLease> heldLease_;
  std::shared_ptr<RecordingDeadline> deadline_;
  std::int64_t deadlineGeneration_ = 0;
  bool controlsVisible_ = false;
  std::optional<std::string> deliveredSessionID_;
  // A finished recording is discarded once; asking again finds nothing left to review.
  std::optional<std::string> discardedSessionID_;
  RecordingCompletionNotification completionNotification_;
  bool shuttingDown_ = false;
  bool inLifecycleOperation_ = false;
  bool discardPending_ = false;
  RecordingRuntimePhase phase_ = RecordingRuntimePhase::idle;
};

}  // namespace rr
