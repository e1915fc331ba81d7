#include "RRCaptureRuntime/recording_runtime.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "RRCaptureRuntime/action_journal.hpp"
#include "RRCaptureRuntime/record_replies.hpp"
#include "RecordReplayCore/recording_ui_strings.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/time.hpp"
#include "platform/dispatch.hpp"

namespace rr {
namespace {

using Strings = RecordingUIStrings;

void requireMainThread() {
  // The runtime keeps no locks: any other thread is a programming error.
  if (!platform::isMainThread()) std::abort();
}

std::int64_t uptimeMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RRRecordReply fail(std::string text) { return RRRecordReplies::error(std::move(text)); }

RRRecordReply okReply(const std::string& sessionID) {
  RRRecordReply r;
  r.ok = true;
  r.sessionId = sessionID;
  return r;
}

bool absolutePath(const std::string& p) { return !p.empty() && p[0] == '/'; }

// Raised inside a start or resume when a shutdown arrived meanwhile; never leaves here.
const base::Error kShuttingDown{"recording runtime is shutting down", 0};

}  // namespace

std::shared_ptr<RecordingRuntime> RecordingRuntime::make(SessionStore store, RecordingRuntimeEnvironment environment) {
  requireMainThread();
  std::shared_ptr<RecordingRuntime> rt(new RecordingRuntime(std::move(store), std::move(environment)));
  for (bool taskOnly : {false, true}) {
    for (const auto& meta : rt->service_->recoverInterruptedSessions(taskOnly)) {
      rt->environment_.log("recovered interrupted recording " + meta.id + " (service_terminated)");
    }
  }
  return rt;
}

RecordingRuntime::RecordingRuntime(SessionStore store, RecordingRuntimeEnvironment environment)
    : service_(std::make_shared<RecordingService>(store)), store_(std::move(store)),
      environment_(std::move(environment)) {}

RecordingRuntime::~RecordingRuntime() { releaseLease(); }

bool RecordingRuntime::isRecording() { return service_->isRecording(); }

void RecordingRuntime::releaseLease() {
  if (auto lease = std::move(heldLease_)) lease->release();
}

// ---- command entry ------------------------------------------------------------------

RRRecordReply RecordingRuntime::handle(RRRecordCommand command, const std::optional<base::Uuid>& requesterTaskID,
                                       bool taskOnly, bool retainControlsAfterStop) {
  requireMainThread();
  if (shuttingDown_) return fail(Strings::serviceShuttingDown());

  if ((command == RRRecordCommand::status || command == RRRecordCommand::stop) && requesterTaskID &&
      requesterTaskID != recordingTaskID_) {
    for (auto it = scopedReceipts_.rbegin(); it != scopedReceipts_.rend(); ++it) {
      if (it->first != *requesterTaskID) continue;
      RRRecordReply reply = it->second;
      if (command == RRRecordCommand::stop) {
        scopedReceipts_.erase(std::next(it).base());
      } else {
        reply.observedAtMs = base::nowMs();
      }
      return reply;
    }
  }

  std::optional<SessionMeta> session = service_->meta();
  if (!session && command == RRRecordCommand::status) session = service_->latest();

  if (session && session->taskOnly.value_or(false) &&
      !(recordingTaskID_ && requesterTaskID && *recordingTaskID_ == *requesterTaskID)) {
    if (!session->endReason) return fail(Strings::anotherTaskRecording());
    if (command == RRRecordCommand::status) {
      RRRecordReply r;
      r.ok = true;
      r.recording = false;
      r.observedAtMs = base::nowMs();
      return r;
    }
    if (command != RRRecordCommand::start) return fail(Strings::noAccessibleTaskRecording());
  }

  if (command == RRRecordCommand::start && taskOnly && (!requesterTaskID || !environment_.actionJournal)) {
    return fail(Strings::taskRecordingUnavailable());
  }

  if (command == RRRecordCommand::status) {
    RRRecordReply reply = RRRecordReplies::status(session, *service_, store_);
    if (phase_ == RecordingRuntimePhase::stopping) reply.stopping = true;
    if (reply.sessionId) reply.completionNotification = completionNotification_.status(*reply.sessionId);
    return withActionWarning(std::move(reply));
  }

  if (inLifecycleOperation_) return fail(Strings::lifecycleBusy());
  inLifecycleOperation_ = true;
  RRRecordReply reply;
  switch (command) {
    case RRRecordCommand::start:
      reply = startSequence(taskOnly ? requesterTaskID : std::nullopt, retainControlsAfterStop);
      break;
    case RRRecordCommand::stop: reply = stop(RecordingEndReason::toolStopped); break;
    default: reply = stop(RecordingEndReason::controlsCancelled); break;
  }
  reply = withActionWarning(std::move(reply));
  inLifecycleOperation_ = false;
  if (shuttingDown_) finishShutdown();
  return reply;
}

// ---- start ----------------------------------------------------------------------------

RRRecordReply RecordingRuntime::startSequence(const std::optional<base::Uuid>& taskID, bool retainControlsAfterStop) {
  if (phase_ == RecordingRuntimePhase::recording) {
    auto meta = service_->meta();
    if (service_->isRecording() && meta) {
      if (taskID == recordingTaskID_) return RRRecordReplies::active(*meta, *service_, store_, true);
      return fail(Strings::cannotSwitchScope());
    }
  }
  if (phase_ != RecordingRuntimePhase::idle || retainedControlsSessionID_) return fail(Strings::lifecycleBusy());
  phase_ = RecordingRuntimePhase::starting;

  if (auto r = environment_.validateStart(); !r) return undoStart(r.failure());
  if (shuttingDown_) return undoStart(kShuttingDown);

  auto [filter, filterError] = environment_.loadFilter();
  if (filterError) {
    environment_.log("capture filter: " + *filterError);
    phase_ = RecordingRuntimePhase::idle;
    return fail(Strings::filterLoadFailed());
  }
  if (shuttingDown_) return undoStart(kShuttingDown);

  filter.recorderPID = environment_.recorderPID;
  if (environment_.recorderBundleIdentifier && !environment_.recorderBundleIdentifier->empty()) {
    filter.excludedApplications.insert(*environment_.recorderBundleIdentifier);
  }
  discardPending_ = false;

  if (environment_.acquireLease) {
    auto lease = environment_.acquireLease();
    if (!lease) return undoStart(lease.failure());
    heldLease_ = *lease;
  } else {
    heldLease_.reset();
  }
  if (shuttingDown_) return undoStart(kShuttingDown);

  auto meta = service_->start(filter, taskID.has_value());
  if (!meta) return undoStart(meta.failure());
  recordingTaskID_ = taskID;

  if (environment_.actionJournal) {
    auto r = environment_.actionJournal->beginSession(*meta, taskID ? store_.scoped(true) : store_, filter, taskID);
    if (!r) return undoStart(r.failure());
  }

  if (!taskID) {
    capture_ = environment_.makeCapture(service_);
    if (shuttingDown_) return undoStart(kShuttingDown);
    if (capture_) {
      if (auto r = capture_->start(); !r) return undoStart(r.failure());
    }
  }

  if (shuttingDown_) return undoStart(kShuttingDown);
  phase_ = RecordingRuntimePhase::recording;
  scheduleDeadline(meta->id);
  if (shuttingDown_) return undoStart(kShuttingDown);

  retainedControlsSessionID_ = retainControlsAfterStop && !taskID ? std::optional<std::string>(meta->id) : std::nullopt;

  controlsVisible_ = true;
  const bool canPause = !taskID && !environment_.actionJournal;
  environment_.controls->configure(canPause);
  std::weak_ptr<RecordingRuntime> weak = weak_from_this();
  environment_.controls->show([weak, id = meta->id, canPause](RecordingControlAction action) {
    if (auto self = weak.lock()) self->onControlAction(id, canPause, action);
  });

  if (shuttingDown_) return undoStart(kShuttingDown);
  return RRRecordReplies::active(*meta, *service_, store_, false);
}

RRRecordReply RecordingRuntime::undoStart(const base::Error& error) {
  if (shuttingDown_) return fail(Strings::serviceShuttingDown());
  phase_ = RecordingRuntimePhase::stopping;
  discardPending_ = service_->isRecording();
  const bool ok = stopCapture(true);
  hideControls();
  if (ok && service_->isRecording()) {
    if (auto r = service_->stop(RecordingEndReason::controlsCancelled); !r) {
      environment_.log("failed recording cleanup: " + r.error());
    }
  }
  if (!service_->isRecording()) {
    phase_ = RecordingRuntimePhase::idle;
    releaseLease();
  }
  if (!ok || service_->isRecording()) return fail(Strings::startupDiscardIncomplete());
  if (auto capture = macCaptureError(error); capture && *capture != MacCaptureError::alreadyRunning) {
    return fail(Strings::captureStartFailed());
  }
  return fail(error.message);
}

// ---- stop -----------------------------------------------------------------------------

RRRecordReply RecordingRuntime::stop(RecordingEndReason reason) {
  if (phase_ == RecordingRuntimePhase::starting) return fail(Strings::recordingStillStarting());
  if (!service_->isRecording()) return stopWithoutLiveSession(reason);

  const std::int64_t began = uptimeMs();
  phase_ = RecordingRuntimePhase::stopping;
  if (reason == RecordingEndReason::controlsCancelled) discardPending_ = true;

  const std::string liveID = service_->meta()->id;
  bool ok;
  const bool keepsControls = reason == RecordingEndReason::toolStopped ||
                             reason == RecordingEndReason::controlsStopped || reason == RecordingEndReason::maxDuration;
  if (retainedControlsSessionID_ == liveID && !discardPending_ && keepsControls) {
    environment_.controls->showSubmitting();
    ok = stopCapture(discardPending_);
  } else {
    ok = stopCapture(discardPending_);
    hideControls();
  }
  if (!ok) {
    showStopFailure();
    return fail(Strings::discardIncomplete());
  }
  if (shuttingDown_) return fail(Strings::serviceShuttingDown());

  auto final = service_->stop(discardPending_ ? RecordingEndReason::controlsCancelled : reason);
  if (!final) {
    showStopFailure();
    return fail(final.error());
  }
  phase_ = RecordingRuntimePhase::idle;
  if (reason == RecordingEndReason::toolStopped) deliveredSessionID_ = final->id;
  releaseLease();
  if (reason == RecordingEndReason::controlsStopped) {
    environment_.log("RR notification stop_finalize_ms=" + std::to_string(uptimeMs() - began));
  }
  notifyCompletion(*final);

  RRRecordReply reply = RRRecordReplies::ended(*final, *service_, store_);
  reply.completionNotification = completionNotification_.status(final->id);

  if (recordingTaskID_) {
    const base::Uuid task = *recordingTaskID_;
    std::erase_if(scopedReceipts_, [&](const auto& entry) { return entry.first == task; });
    if (reason == RecordingEndReason::controlsStopped || reason == RecordingEndReason::maxDuration ||
        reason == RecordingEndReason::controlsCancelled) {
      scopedReceipts_.emplace_back(task, withActionWarning(reply));
      if (scopedReceipts_.size() > kKeptReceipts) scopedReceipts_.pop_front();
    }
  }
  return reply;
}

RRRecordReply RecordingRuntime::stopWithoutLiveSession(RecordingEndReason reason) {
  auto meta = service_->meta();
  if (meta) {
    auto st = completionNotification_.status(meta->id);
    if (st == RecordingNotificationStatus::pending || st == RecordingNotificationStatus::sent) {
      RRRecordReply reply = RRRecordReplies::ended(*meta, *service_, store_);
      reply.completionNotification = st;
      return reply;
    }
  }
  if (reason != RecordingEndReason::toolStopped) return fail(Strings::noActiveRecording());
  if (!meta || !meta->endReason || meta->id == deliveredSessionID_) return fail(Strings::noActiveRecording());
  deliveredSessionID_ = meta->id;
  std::erase_if(scopedReceipts_, [&](const auto& entry) { return entry.second.sessionId == meta->id; });
  completionNotification_.markClaimed(meta->id);
  RRRecordReply reply = RRRecordReplies::ended(*meta, *service_, store_);
  reply.completionNotification = completionNotification_.status(meta->id);
  return reply;
}

bool RecordingRuntime::stopCapture(bool discard) {
  bool ok = true;
  if (environment_.actionJournal && service_->isRecording()) {
    if (auto meta = service_->meta()) ok = environment_.actionJournal->endSession(meta->id, discard);
  }
  cancelDeadline();
  if (auto capture = std::move(capture_)) capture->stop(discard);
  return ok;
}

void RecordingRuntime::hideControls() {
  retainedControlsSessionID_.reset();
  presentationAction_.reset();
  if (controlsVisible_) {
    controlsVisible_ = false;
    environment_.controls->hide();
  }
}

// ---- shutdown -------------------------------------------------------------------------

void RecordingRuntime::shutdown() {
  requireMainThread();
  if (shuttingDown_) return;
  shuttingDown_ = true;
  if (!inLifecycleOperation_) finishShutdown();
}

void RecordingRuntime::finishShutdown() {
  phase_ = RecordingRuntimePhase::shutdown;
  const bool ok = stopCapture(discardPending_);
  hideControls();
  if (!ok) {
    phase_ = RecordingRuntimePhase::stopping;
    environment_.log("recording shutdown failed: action discard is incomplete");
    return;
  }
  if (service_->isRecording()) {
    auto r = service_->stop(discardPending_ ? RecordingEndReason::controlsCancelled
                                            : RecordingEndReason::serviceTerminated);
    if (!r) environment_.log("recording shutdown failed: " + r.error());
  }
  if (!service_->isRecording()) releaseLease();
}

// ---- reply enrichment -----------------------------------------------------------------

RRRecordReply RecordingRuntime::withActionWarning(RRRecordReply reply) {
  if (!reply.sessionId) return reply;
  const std::string id = *reply.sessionId;
  std::optional<RecordingActionJournal::SessionInfo> info;
  if (environment_.actionJournal) info = environment_.actionJournal->sessionInfo(id);
  if (info) {
    reply.actionsPath = info->actionsPath;
    reply.actionCount = info->actionCount;
    const bool discarded = reply.endReason == rawValue(RecordingEndReason::controlsCancelled) ||
                           reply.endReason == rawValue(RecordingEndReason::serviceTerminated);
    if (info->actionCount > 0 && reply.recording == false && !discarded &&
        (!reply.eventCount || *reply.eventCount <= 2)) {
      reply.warning.reset();
    }
    if (auto w = environment_.actionJournal->lastWarning(id)) {
      reply.warning = reply.warning ? *reply.warning + " " + *w : *w;
    }
    return reply;
  }
  const SessionStore store = reply.taskOnly.value_or(false) ? store_.scoped(true) : store_;
  if (auto dir = store.directory(id)) {
    auto path = *dir / RecordingActionJournal::kActionsFileName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) reply.actionsPath = path.string();
  }
  return reply;
}

// ---- controls callbacks, pause and time limit -----------------------------------------

void RecordingRuntime::onControlAction(const std::string& sessionID, bool canPause, RecordingControlAction action) {
  if (phase_ != RecordingRuntimePhase::recording || !service_->isRecording(sessionID)) return;
  switch (action) {
    case RecordingControlAction::stop: finishFromCallback(sessionID, RecordingEndReason::controlsStopped); break;
    case RecordingControlAction::discard: finishFromCallback(sessionID, RecordingEndReason::controlsCancelled); break;
    case RecordingControlAction::pause:
    case RecordingControlAction::resume:
      if (canPause) changeInput(action == RecordingControlAction::pause, sessionID);
      break;
  }
}

void RecordingRuntime::finishFromCallback(const std::string& sessionID, RecordingEndReason reason) {
  requireMainThread();
  if (shuttingDown_) return;
  if (phase_ != RecordingRuntimePhase::recording && phase_ != RecordingRuntimePhase::stopping) return;
  if (!service_->isRecording(sessionID)) return;
  if (inLifecycleOperation_) {
    // Never lost, never run inside another operation: retried once it has ended.
    std::weak_ptr<RecordingRuntime> weak = weak_from_this();
    platform::Queue::main().async([weak, sessionID, reason] {
      if (auto self = weak.lock()) self->finishFromCallback(sessionID, reason);
    });
    return;
  }
  inLifecycleOperation_ = true;
  (void)stop(reason);
  inLifecycleOperation_ = false;
  if (shuttingDown_) finishShutdown();
}

void RecordingRuntime::changeInput(bool paused, const std::string& sessionID) {
  if (inLifecycleOperation_ || shuttingDown_) return;
  if (capture_) {
    if (!paused) return;
    inLifecycleOperation_ = true;
    cancelDeadline();
    auto capture = std::move(capture_);
    capture->stop(false);
    service_->setInputEnabled(false);
    environment_.controls->setPaused(true);
  } else {
    if (paused) return;
    inLifecycleOperation_ = true;
    bool failed = !environment_.validateStart().ok() || shuttingDown_;
    if (!failed) {
      capture_ = environment_.makeCapture(service_);
      failed = !capture_ || !capture_->start().ok() || shuttingDown_;
    }
    if (!failed) {
      service_->setInputEnabled(true);
      scheduleDeadline(sessionID);
      environment_.controls->setPaused(false);
    } else {
      if (auto capture = std::move(capture_)) capture->stop(true);
      environment_.controls->setPaused(true);
    }
  }
  inLifecycleOperation_ = false;
  if (shuttingDown_) finishShutdown();
}

void RecordingRuntime::scheduleDeadline(const std::string& sessionID) {
  cancelDeadline();
  const std::int64_t generation = deadlineGeneration_;
  std::int64_t active = 0;
  if (auto t = service_->timing(sessionID)) active = t->activeDurationMs;
  double seconds = RecordingLimits::maxDurationSeconds - static_cast<double>(active) / 1000.0;
  if (seconds < 0) seconds = 0;
  std::weak_ptr<RecordingRuntime> weak = weak_from_this();
  deadline_ = environment_.scheduleLimit(seconds, [weak, sessionID, generation] {
    if (auto self = weak.lock()) self->onDeadline(sessionID, generation);
  });
}

void RecordingRuntime::cancelDeadline() {
  ++deadlineGeneration_;
  if (auto d = std::move(deadline_)) d->cancel();
}

void RecordingRuntime::onDeadline(const std::string& sessionID, std::int64_t generation) {
  if (generation != deadlineGeneration_) return;
  if (phase_ != RecordingRuntimePhase::recording || !service_->isRecording(sessionID)) return;
  auto t = service_->timing(sessionID);
  if (t && t->paused) return;
  finishFromCallback(sessionID, RecordingEndReason::maxDuration);
}

// ---- stop presentation and completion claim -------------------------------------------

RRRecordReply RecordingRuntime::start(const RecordingNotificationTarget& target,
                                      const std::optional<base::Uuid>& requesterTaskID, bool taskOnly) {
  requireMainThread();
  if (taskOnly) return handle(RRRecordCommand::start, requesterTaskID, true, false);
  if (!absolutePath(target.runnerStatePath) || !absolutePath(target.workspacePath) || target.agentId.empty() ||
      target.conversationKey.empty()) {
    return fail(Strings::invalidNotificationTarget());
  }
  RRRecordReply reply = handle(RRRecordCommand::start, requesterTaskID, false, false);
  if (reply.ok && reply.recording == true && reply.alreadyActive != true && reply.sessionId) {
    completionNotification_.bind(*reply.sessionId, target);
  }
  if (reply.sessionId) reply.buttonNotificationEnabled = completionNotification_.isBound(*reply.sessionId, target);
  return reply;
}

void RecordingRuntime::notifyCompletion(const SessionMeta& meta) {
  if (meta.taskOnly.value_or(false)) return;
  RRRecordReply reply = withActionWarning(RRRecordReplies::ended(meta, *service_, store_));
  auto notice = completionNotification_.complete(reply, std::nullopt);
  if (!notice) return;
  const std::int64_t queuedAt = uptimeMs();
  auto self = shared_from_this();  // alive until the result is posted back
  platform::Queue::global().async([self, log = environment_.log, client = environment_.notificationClient,
                                   notice = std::move(*notice), id = meta.id, queuedAt] {
    log("RR notification queue_wait_ms=" + std::to_string(uptimeMs() - queuedAt));
    const bool accepted = client && client->send(notice.target, notice.text, notice.systemPrompt).ok();
    platform::Queue::main().async([self, id, accepted] {
      self->completionNotification_.settle(id, accepted);
      if (accepted) {
        if (auto current = self->service_->meta(); current && current->id == id) self->deliveredSessionID_ = id;
      }
    });
  });
}

RRRecordReply RecordingRuntime::completedRecording(const std::string& startedAt,
                                                   const std::optional<base::Uuid>& requesterTaskID) {
  requireMainThread();
  auto reply = completionNotification_.take(startedAt, requesterTaskID);
  if (!reply) return fail(Strings::buttonRecordingUnavailable());
  if (auto current = service_->meta(); current && reply->sessionId == current->id) deliveredSessionID_ = current->id;
  return *reply;
}

RRRecordReply RecordingRuntime::discardCompleted(const std::string& sessionID) {
  requireMainThread();
  auto meta = service_->meta();
  if (shuttingDown_ || inLifecycleOperation_ || phase_ != RecordingRuntimePhase::idle || service_->isRecording() ||
      !meta || meta->id != sessionID || meta->taskOnly.value_or(false) || discardedSessionID_ == sessionID ||
      completionNotification_.status(sessionID) || completionNotification_.boundSessionID() == sessionID) {
    return fail(std::string(kReviewUnavailable));
  }
  auto discarded = service_->discardCompleted(sessionID);
  if (!discarded) return fail(std::string(kDiscardFailed));
  deliveredSessionID_ = sessionID;
  discardedSessionID_ = sessionID;
  RRRecordReply reply = RRRecordReplies::ended(*discarded, *service_, store_);
  reply.completionNotification = completionNotification_.status(sessionID);
  return reply;
}

RRRecordReply RecordingRuntime::finishStopPresentation(const std::string& sessionID) {
  requireMainThread();
  auto meta = service_->meta();
  const bool known = (meta && meta->id == sessionID) || retainedControlsSessionID_ == sessionID;
  if (!service_->isRecording() && known && (!retainedControlsSessionID_ || retainedControlsSessionID_ == sessionID)) {
    hideControls();
    RRRecordReply reply = okReply(sessionID);
    reply.recording = false;
    return reply;
  }
  return fail(std::string(kSessionChanged));
}

RRRecordReply RecordingRuntime::showFailurePresentation(const std::string& sessionID,
                                                        RecordingFailurePresentation failure) {
  requireMainThread();
  if (shuttingDown_) return fail(std::string(kSessionChanged));
  if (!controlsVisible_ && !service_->isRecording()) {
    // Only a canonical session id reaches the store; anything else has no metadata.
    std::optional<SessionMeta> meta;
    if (isSessionID(sessionID)) {
      if (auto read = store_.readMeta(sessionID); read.ok()) meta = *read;
    }
    if (meta && !meta->taskOnly.value_or(false) && meta->endReason) {
      retainedControlsSessionID_ = sessionID;
      controlsVisible_ = true;
    }
  }
  if (!controlsVisible_ || retainedControlsSessionID_ != sessionID) return fail(std::string(kSessionChanged));

  RecordingFailurePresentation shown = failure;
  if (failure == RecordingFailurePresentation::stop) {
    presentationAction_.reset();
    shown = service_->isRecording() ? RecordingFailurePresentation::stop : RecordingFailurePresentation::submission;
  } else {
    if (service_->isRecording()) return fail(std::string(kSessionChanged));
    presentationAction_.reset();
  }
  std::weak_ptr<RecordingRuntime> weak = weak_from_this();
  environment_.controls->showFailure(shown, [weak, sessionID] {
    auto self = weak.lock();
    if (!self || self->shuttingDown_ || self->retainedControlsSessionID_ != sessionID ||
        self->service_->isRecording()) {
      return;
    }
    self->presentationAction_ = "dismiss";
  });
  return okReply(sessionID);
}

RRRecordReply RecordingRuntime::presentationStatus(const std::string& sessionID) {
  requireMainThread();
  auto meta = service_->meta();
  if ((meta && meta->id == sessionID) || retainedControlsSessionID_ == sessionID) {
    RRRecordReply reply = okReply(sessionID);
    reply.presentationAction = presentationAction_;
    return reply;
  }
  return fail(std::string(kSessionChanged));
}

void RecordingRuntime::showStopFailure() {
  if (retainedControlsSessionID_) {
    environment_.controls->showSubmitting();
    (void)showFailurePresentation(*retainedControlsSessionID_, RecordingFailurePresentation::stop);
    return;
  }
  presentationAction_.reset();
  if (controlsVisible_) {
    controlsVisible_ = false;
    environment_.controls->hide();
  }
}

}  // namespace rr
