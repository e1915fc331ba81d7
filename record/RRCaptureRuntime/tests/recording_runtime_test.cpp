#include "RRCaptureRuntime/recording_runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "RRCaptureRuntime/action_journal.hpp"
#include "RRCaptureRuntime/tests/runtime_fakes.hpp"
#include "RecordReplayCore/recording_ui_strings.hpp"
#include "base/time.hpp"
#include "platform/dispatch.hpp"

namespace rr {
namespace {

using testing::RuntimeFixture;
using Strings = RecordingUIStrings;
using Phase = RecordingRuntimePhase;

RRRecordReply cmd(RecordingRuntime& rt, RRRecordCommand c, bool retain = false) {
  return rt.handle(c, std::nullopt, false, retain);
}
RRRecordReply start(RecordingRuntime& rt, bool retain = false) { return cmd(rt, RRRecordCommand::start, retain); }
RRRecordReply status(RecordingRuntime& rt) { return cmd(rt, RRRecordCommand::status); }
RRRecordReply stop(RecordingRuntime& rt) { return cmd(rt, RRRecordCommand::stop); }
RRRecordReply cancel(RecordingRuntime& rt) { return cmd(rt, RRRecordCommand::cancel); }

void ingestClicks(RecordingRuntime& rt, int n) {
  for (int i = 0; i < n; ++i) {
    auto e = newEvent(EventKind::mouseClick, EventSource::eventTap, base::nowMs());
    e.x = 1;
    e.y = 2;
    rt.service().ingest(e);
  }
}

// Makes the journal's discard of the live session fail: its file becomes a folder.
void breakJournalDiscard(RecordingRuntime& rt) {
  auto meta = rt.service().meta();
  auto file = *rt.store().directory(meta->id) / "actions.jsonl";
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
}

void repairJournalDiscard(RecordingRuntime& rt) {
  auto file = *rt.store().directory(rt.service().meta()->id) / "actions.jsonl";
  std::filesystem::remove(file);
  std::ofstream(file).put('\n');
}

TEST(RRRuntimeTable, IdleAnswersEveryCommand) {
  RuntimeFixture f;
  auto rt = f.make();
  auto st = status(*rt);
  EXPECT_TRUE(st.ok);
  EXPECT_EQ(st.recording, false);
  EXPECT_TRUE(st.observedAtMs);
  EXPECT_FALSE(st.sessionId);
  EXPECT_EQ(stop(*rt).error, Strings::noActiveRecording());
  EXPECT_EQ(cancel(*rt).error, Strings::noActiveRecording());
  auto s = start(*rt);
  ASSERT_TRUE(s.ok) << s.error.value_or("");
  EXPECT_EQ(rt->phase(), Phase::recording);
  EXPECT_EQ(f.calls->log, (std::vector<std::string>{"lease.acquire", "capture.start", "deadline.arm",
                                                    "controls.configure(pause)", "controls.show"}));
  EXPECT_DOUBLE_EQ(f.deadlines.back()->seconds, 1800);
}

TEST(RRRuntimeTable, RecordingAnswersEveryCommand) {
  RuntimeFixture f;
  auto rt = f.make();
  auto s = start(*rt);
  auto again = start(*rt);
  EXPECT_EQ(again.alreadyActive, true);
  EXPECT_EQ(again.sessionId, s.sessionId);
  auto st = status(*rt);
  EXPECT_EQ(st.recording, true);
  EXPECT_FALSE(st.alreadyActive);
  EXPECT_FALSE(st.stopping);
  f.controls->onAction(RecordingControlAction::pause);
  f.controls->onAction(RecordingControlAction::resume);
  st = status(*rt);
  EXPECT_EQ(st.paused, false);
  EXPECT_TRUE(st.activeDurationMs);
  f.calls->log.clear();
  auto stopped = stop(*rt);
  EXPECT_EQ(stopped.endReason, "tool_stopped");
  EXPECT_EQ(stopped.recording, false);
  EXPECT_EQ(f.calls->log, (std::vector<std::string>{"deadline.cancel", "capture.stop", "controls.hide",
                                                    "lease.release"}));
  EXPECT_EQ(rt->phase(), Phase::idle);
  // A second tool stop of a delivered session, and a cancel, find nothing.
  EXPECT_EQ(stop(*rt).error, Strings::noActiveRecording());
  EXPECT_EQ(cancel(*rt).error, Strings::noActiveRecording());

  start(*rt);
  f.calls->log.clear();
  auto c = cancel(*rt);
  EXPECT_EQ(c.endReason, "recording_controls_cancelled");
  EXPECT_TRUE(f.calls->has("capture.stop(discard)"));
}

TEST(RRRuntimeTable, StartingIsSeenOnlyByReentrantCalls) {
  RuntimeFixture f;
  std::shared_ptr<RecordingRuntime> rt;
  std::vector<RRRecordReply> inner;
  f.duringCaptureStart = [&] {
    EXPECT_EQ(rt->phase(), Phase::starting);
    for (auto c : {RRRecordCommand::start, RRRecordCommand::status, RRRecordCommand::stop, RRRecordCommand::cancel}) {
      inner.push_back(cmd(*rt, c));
    }
  };
  rt = f.make();
  ASSERT_TRUE(start(*rt).ok);
  ASSERT_EQ(inner.size(), 4u);
  EXPECT_EQ(inner[0].error, Strings::lifecycleBusy());
  EXPECT_TRUE(inner[1].ok);
  EXPECT_EQ(inner[1].recording, true);
  EXPECT_EQ(inner[2].error, Strings::lifecycleBusy());
  EXPECT_EQ(inner[3].error, Strings::lifecycleBusy());
}

TEST(RRRuntimeTable, StoppingRetriesUntilTheDiscardSucceeds) {
  RuntimeFixture f;
  auto env = f.environment();
  env.actionJournal = std::make_shared<RecordingActionJournal>(64, 1 << 20, 8);
  auto rt = f.make(env);
  auto s = start(*rt);
  ASSERT_TRUE(s.ok) << s.error.value_or("");
  breakJournalDiscard(*rt);
  EXPECT_EQ(cancel(*rt).error, Strings::discardIncomplete());
  EXPECT_EQ(rt->phase(), Phase::stopping);
  EXPECT_TRUE(rt->isRecording());
  EXPECT_FALSE(f.calls->has("lease.release"));
  auto st = status(*rt);
  EXPECT_EQ(st.stopping, true);
  EXPECT_EQ(start(*rt).error, Strings::lifecycleBusy());
  repairJournalDiscard(*rt);
  // A stop after a pending discard still discards.
  auto retried = stop(*rt);
  EXPECT_EQ(retried.endReason, "recording_controls_cancelled");
  EXPECT_EQ(rt->phase(), Phase::idle);
  EXPECT_TRUE(f.calls->has("lease.release"));
}

TEST(RRRuntimeTable, ShutdownAnswersEveryCommand) {
  RuntimeFixture f;
  auto rt = f.make();
  auto s = start(*rt);
  rt->shutdown();
  EXPECT_EQ(rt->phase(), Phase::shutdown);
  EXPECT_FALSE(rt->isRecording());
  auto meta = rt->store().readMeta(*s.sessionId);
  EXPECT_EQ((*meta)->endReason, RecordingEndReason::serviceTerminated);
  for (auto c : {RRRecordCommand::start, RRRecordCommand::status, RRRecordCommand::stop, RRRecordCommand::cancel}) {
    EXPECT_EQ(cmd(*rt, c).error, Strings::serviceShuttingDown());
  }
  EXPECT_EQ(f.calls->count("lease.release"), 1);
}

struct StartFailure {
  const char* name;
  std::function<void(RuntimeFixture&)> arrange;
  std::function<std::string()> expected;
  bool sessionOpened;
};

TEST(RRRuntimeUndo, AFailedStartLeavesNothingBehind) {
  const std::vector<StartFailure> cases = {
      {"validate", [](RuntimeFixture& f) { f.validateError = base::fail("recording_accessibility_required"); },
       [] { return std::string("recording_accessibility_required"); }, false},
      {"filter", [](RuntimeFixture& f) { f.filterError = "invalid x: broken"; },
       [] { return Strings::filterLoadFailed(); }, false},
      {"lease", [](RuntimeFixture& f) { f.leaseError = base::fail("recording_owner_busy"); },
       [] { return std::string("recording_owner_busy"); }, false},
      {"tap", [](RuntimeFixture& f) { f.captureStartError = captureError(MacCaptureError::tapCreationFailed); },
       [] { return Strings::captureStartFailed(); }, true},
      {"input monitoring",
       [](RuntimeFixture& f) { f.captureStartError = captureError(MacCaptureError::inputMonitoringRequired); },
       [] { return Strings::captureStartFailed(); }, true},
      {"already running",
       [](RuntimeFixture& f) { f.captureStartError = captureError(MacCaptureError::alreadyRunning); },
       [] { return std::string("capture is already running"); }, true},
      {"other capture error", [](RuntimeFixture& f) { f.captureStartError = base::fail("device gone"); },
       [] { return std::string("device gone"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFixture f;
    c.arrange(f);
    auto rt = f.make();
    auto r = start(*rt);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.expected());
    EXPECT_FALSE(r.sessionId);
    EXPECT_EQ(rt->phase(), Phase::idle);
    EXPECT_FALSE(rt->isRecording());
    EXPECT_FALSE(f.calls->has("controls.show"));
    EXPECT_EQ(f.calls->count("lease.acquire"), f.calls->count("lease.release"));
    if (c.sessionOpened) {
      EXPECT_EQ(f.calls->count("capture.stop(discard)"), 1);
      EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::controlsCancelled);
    } else {
      EXPECT_FALSE(rt->service().meta());
    }
  }
  RuntimeFixture f;
  f.filterError = "invalid capture-filter.json: bad";
  auto rt = f.make();
  (void)start(*rt);
  EXPECT_EQ(f.logLines, (std::vector<std::string>{"capture filter: invalid capture-filter.json: bad"}));
  EXPECT_FALSE(f.calls->has("lease.acquire"));
}

TEST(RRRuntimeUndo, ShutdownDuringStartIsFinishedByTheShutdown) {
  RuntimeFixture f;
  std::shared_ptr<RecordingRuntime> rt;
  f.duringCaptureStart = [&] { rt->shutdown(); };
  rt = f.make();
  auto r = start(*rt);
  EXPECT_EQ(r.error, Strings::serviceShuttingDown());
  EXPECT_EQ(rt->phase(), Phase::shutdown);
  EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::serviceTerminated);
  EXPECT_EQ(f.calls->count("lease.release"), 1);
  EXPECT_EQ(f.calls->count("capture.stop"), 1);
}

TEST(RRRuntimeUndo, AShutdownAtEveryCheckpointOfAStartEndsWhatWasBegun) {
  for (const std::string at : {"validate", "filter", "lease.acquire", "capture.start", "deadline.arm",
                               "controls.show"}) {
    SCOPED_TRACE(at);
    RuntimeFixture f;
    std::shared_ptr<RecordingRuntime> rt = f.make();
    f.calls->hook = [&](const std::string& name) {
      if (name == at) rt->shutdown();
    };
    auto r = start(*rt);
    EXPECT_EQ(r.error, Strings::serviceShuttingDown());
    EXPECT_EQ(rt->phase(), Phase::shutdown);
    EXPECT_FALSE(rt->isRecording());
    EXPECT_EQ(f.calls->count("lease.acquire"), f.calls->count("lease.release"));
    EXPECT_EQ(f.calls->count("controls.show"), f.calls->count("controls.hide"));
    if (auto meta = rt->service().meta()) {
      EXPECT_EQ(meta->endReason, RecordingEndReason::serviceTerminated);
    }
    EXPECT_EQ(status(*rt).error, Strings::serviceShuttingDown());
  }
  // A shutdown while a stop ends capture: the stop answers it, the shutdown ends the session.
  RuntimeFixture f;
  std::shared_ptr<RecordingRuntime> rt = f.make();
  start(*rt);
  f.captures.back()->duringStop = [&] { rt->shutdown(); };
  EXPECT_EQ(stop(*rt).error, Strings::serviceShuttingDown());
  EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::serviceTerminated);
  EXPECT_EQ(f.calls->count("lease.release"), 1);
}

TEST(RRRuntimeUndo, ADiscardThatFailsKeepsTheSessionForALaterCancel) {
  RuntimeFixture f;
  auto env = f.environment();
  auto journal = std::make_shared<RecordingActionJournal>(64, 1 << 20, 8);
  env.actionJournal = journal;
  std::shared_ptr<RecordingRuntime> rt;
  f.captureStartError = captureError(MacCaptureError::tapUnavailable);
  f.duringCaptureStart = [&] { breakJournalDiscard(*rt); };
  rt = f.make(env);
  auto r = start(*rt);
  EXPECT_EQ(r.error, Strings::startupDiscardIncomplete());
  EXPECT_EQ(rt->phase(), Phase::stopping);
  EXPECT_TRUE(rt->isRecording());
  EXPECT_FALSE(f.calls->has("lease.release"));
  repairJournalDiscard(*rt);
  auto c = cancel(*rt);
  EXPECT_EQ(c.endReason, "recording_controls_cancelled");
  EXPECT_EQ(c.actionCount, 0);
  EXPECT_EQ(rt->phase(), Phase::idle);
  EXPECT_TRUE(f.calls->has("lease.release"));
}

TEST(RRRuntimeUndo, AJournalThatBelongsToAnotherRecordingRefusesTheStart) {
  RuntimeFixture f;
  auto env = f.environment();
  auto journal = std::make_shared<RecordingActionJournal>(64, 1 << 20, 8);
  SessionMeta other = SessionMeta::make("6F1C2A8E-1111-4222-8333-944455556666", 1, std::nullopt, std::nullopt, "/x");
  std::filesystem::create_directories(f.root / other.id);
  ASSERT_TRUE(journal->beginSession(other, SessionStore(f.root), RecordFilter::standard(), std::nullopt));
  env.actionJournal = journal;
  auto rt = f.make(env);
  auto r = start(*rt);
  EXPECT_EQ(r.error, std::string(RecordingActionJournal::kAlreadyRecording));
  EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::controlsCancelled);
  EXPECT_EQ(rt->phase(), Phase::idle);
}

TEST(RRRuntimeCallbacks, TheTimeLimitEndsTheRecordingOnlyFromTheArmedDeadline) {
  RuntimeFixture f;
  auto rt = f.make();
  auto s = start(*rt);
  auto first = f.deadlines.back();
  // Pause and resume re-arm it; the first deadline's late expiry is stale.
  f.controls->onAction(RecordingControlAction::pause);
  EXPECT_EQ(status(*rt).paused, true);
  EXPECT_TRUE(first->cancelled);
  EXPECT_EQ(f.calls->count("capture.stop"), 1);
  f.controls->onAction(RecordingControlAction::pause);  // pausing twice does nothing
  EXPECT_EQ(f.calls->count("capture.stop"), 1);
  f.controls->onAction(RecordingControlAction::resume);
  EXPECT_EQ(f.captures.size(), 2u);
  EXPECT_EQ(status(*rt).paused, false);
  EXPECT_LE(f.deadlines.back()->seconds, 1800);
  EXPECT_GT(f.deadlines.back()->seconds, 1790);
  first->expire();
  EXPECT_TRUE(rt->isRecording());
  f.deadlines.back()->expire();
  EXPECT_FALSE(rt->isRecording());
  EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::maxDuration);
  // The session ended without the tool: one tool stop claims it.
  auto claimed = stop(*rt);
  EXPECT_EQ(claimed.endReason, "max_duration");
  EXPECT_EQ(claimed.sessionId, s.sessionId);
  EXPECT_EQ(stop(*rt).error, Strings::noActiveRecording());
}

TEST(RRRuntimeCallbacks, AFailedResumeStaysPaused) {
  RuntimeFixture f;
  auto rt = f.make();
  start(*rt);
  f.controls->onAction(RecordingControlAction::pause);
  f.captureStartError = base::fail("no tap");
  f.controls->onAction(RecordingControlAction::resume);
  EXPECT_EQ(f.calls->count("capture.stop(discard)"), 1);
  EXPECT_EQ(f.calls->count("controls.paused"), 2);
  EXPECT_EQ(status(*rt).paused, true);
  f.captureStartError.reset();
  f.validateError = base::fail("recording_accessibility_required");
  f.controls->onAction(RecordingControlAction::resume);
  EXPECT_EQ(f.captures.size(), 2u);  // refused before any capture was made
  EXPECT_EQ(status(*rt).paused, true);
  f.validateError.reset();
  // An expiry while paused does nothing.
  f.deadlines.back()->expire();
  EXPECT_TRUE(rt->isRecording());
}

TEST(RRRuntimeCallbacks, AStopFromTheControlsDuringAPauseIsPostponedNotLost) {
  RuntimeFixture f;
  auto rt = f.make();
  start(*rt);
  auto action = f.controls->onAction;
  // While the pause stops capture, the user presses stop: it must wait for the pause.
  f.captures.back()->duringStop = [&] {
    action(RecordingControlAction::stop);
    EXPECT_TRUE(rt->isRecording());
  };
  action(RecordingControlAction::pause);
  EXPECT_TRUE(rt->isRecording());
  EXPECT_TRUE(platform::mainloop::runUntil([&] { return !rt->isRecording(); }, std::chrono::seconds(2)));
  EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::controlsStopped);
  // Actions of controls whose recording ended are ignored.
  action(RecordingControlAction::discard);
  EXPECT_EQ(rt->service().meta()->endReason, RecordingEndReason::controlsStopped);
}

TEST(RRRuntimeCallbacks, APauseDuringACommandIsDroppedAndHandlersOutliveNothing) {
  RuntimeFixture f;
  std::shared_ptr<RecordingRuntime> rt = f.make();
  start(*rt);
  auto action = f.controls->onAction;
  auto expire = f.deadlines.back()->expire;
  f.captures.back()->duringStop = [&] { action(RecordingControlAction::pause); };
  stop(*rt);
  EXPECT_FALSE(f.calls->has("controls.paused"));
  rt.reset();  // the runtime is gone: late callbacks do nothing
  action(RecordingControlAction::stop);
  expire();
}

TEST(RRRuntimeCallbacks, AnOverdueLimitIsArmedAtZero) {
  RuntimeFixture f;
  auto rt = f.make();
  start(*rt);
  f.controls->onAction(RecordingControlAction::pause);
  f.controls->onAction(RecordingControlAction::resume);
  EXPECT_GE(f.deadlines.back()->seconds, 0);
  EXPECT_EQ(f.deadlines.size(), 2u);
}

TEST(RRRuntimePresentation, RetainedControlsStayForTheSubmission) {
  RuntimeFixture f;
  auto rt = f.make();
  auto s = start(*rt, true);
  const std::string id = *s.sessionId;
  EXPECT_EQ(rt->retainedControlsSessionID(), id);
  auto stopped = stop(*rt);
  EXPECT_TRUE(f.calls->has("controls.submitting"));
  EXPECT_FALSE(f.calls->has("controls.hide"));
  EXPECT_EQ(start(*rt).error, Strings::lifecycleBusy());

  EXPECT_EQ(rt->showFailurePresentation(id, RecordingFailurePresentation::stop).ok, true);
  EXPECT_TRUE(f.calls->has("controls.failure generation-failed"));  // the session has ended
  EXPECT_FALSE(rt->presentationStatus(id).presentationAction);
  f.controls->onDismiss();
  EXPECT_EQ(rt->presentationStatus(id).presentationAction, "dismiss");
  EXPECT_EQ(rt->presentationStatus("other").error, "recording_session_changed");
  EXPECT_EQ(rt->finishStopPresentation("other").error, "recording_session_changed");
  auto finished = rt->finishStopPresentation(id);
  EXPECT_TRUE(finished.ok);
  EXPECT_EQ(finished.recording, false);
  EXPECT_TRUE(f.calls->has("controls.hide"));
  auto after = rt->presentationStatus(id);
  EXPECT_TRUE(after.ok);
  EXPECT_FALSE(after.presentationAction);
  EXPECT_TRUE(start(*rt).ok);
  // A submission failure while recording changes nothing.
  EXPECT_EQ(rt->showFailurePresentation(id, RecordingFailurePresentation::submission).error,
            "recording_session_changed");
}

TEST(RRRuntimePresentation, AFailureReadoptsAnEndedSessionByCanonicalIdOnly) {
  RuntimeFixture f;
  auto rt = f.make();
  auto s = start(*rt);
  stop(*rt);
  EXPECT_FALSE(rt->controlsVisible());
  for (std::string bad : {"../" + *s.sessionId, std::string("not-a-session"), std::string("")}) {
    EXPECT_EQ(rt->showFailurePresentation(bad, RecordingFailurePresentation::unknown).error,
              "recording_session_changed");
  }
  auto shown = rt->showFailurePresentation(*s.sessionId, RecordingFailurePresentation::unknown);
  EXPECT_TRUE(shown.ok);
  EXPECT_TRUE(f.calls->has("controls.failure generation-unknown"));
  EXPECT_EQ(rt->retainedControlsSessionID(), s.sessionId);
}

TEST(RRRuntimeNotice, AControlsStopOfABoundRecordingNotifiesInTheBackground) {
  RuntimeFixture f;
  auto rt = f.make();
  RecordingNotificationTarget target{"/state.json", "agent", "chat-1", "/work", std::string("en")};
  RecordingNotificationTarget relative = target;
  relative.workspacePath = "work";
  EXPECT_EQ(rt->start(relative, std::nullopt, false).error, Strings::invalidNotificationTarget());
  EXPECT_FALSE(rt->isRecording());
  auto s = rt->start(target, std::nullopt, false);
  EXPECT_EQ(s.buttonNotificationEnabled, true);
  RecordingNotificationTarget other = target;
  other.conversationKey = "chat-2";
  auto again = rt->start(other, std::nullopt, false);
  EXPECT_EQ(again.alreadyActive, true);
  EXPECT_EQ(again.buttonNotificationEnabled, false);
  EXPECT_EQ(rt->start(target, std::nullopt, false).buttonNotificationEnabled, true);
  ingestClicks(*rt, 2);
  f.controls->onAction(RecordingControlAction::stop);
  EXPECT_EQ(rt->completionNotification().status(*s.sessionId), RecordingNotificationStatus::pending);
  EXPECT_EQ(stop(*rt).completionNotification, RecordingNotificationStatus::pending);
  ASSERT_TRUE(platform::mainloop::runUntil(
      [&] { return rt->completionNotification().status(*s.sessionId) != RecordingNotificationStatus::pending; },
      std::chrono::seconds(5)));
  EXPECT_EQ(status(*rt).completionNotification, RecordingNotificationStatus::sent);
  EXPECT_TRUE(f.calls->has("notify chat-1 Recording complete"));
  EXPECT_EQ(rt->discardCompleted(*s.sessionId).error, "recording_review_unavailable");
  auto claimed = rt->completedRecording(RecordingCompletionNotification::formatStartTime(*s.startedAtMs), std::nullopt);
  EXPECT_EQ(claimed.alreadyDelivered, false);
  EXPECT_EQ(claimed.completionNotification, RecordingNotificationStatus::sent);
  EXPECT_EQ(rt->completedRecording("2001-01-01T00:00:00.000Z", std::nullopt).error,
            Strings::buttonRecordingUnavailable());
  bool sawQueueWait = false;
  for (const auto& l : f.logLines) sawQueueWait |= l.rfind("RR notification queue_wait_ms=", 0) == 0;
  EXPECT_TRUE(sawQueueWait);
}

TEST(RRRuntimeNotice, DiscardCompletedOnlyForTheLastUnnotifiedDesktopSession) {
  RuntimeFixture f;
  auto rt = f.make();
  auto first = start(*rt);
  stop(*rt);
  auto second = start(*rt);
  EXPECT_EQ(rt->discardCompleted(*second.sessionId).error, "recording_review_unavailable");  // recording
  stop(*rt);
  EXPECT_EQ(rt->discardCompleted(*first.sessionId).error, "recording_review_unavailable");  // older
  auto d = rt->discardCompleted(*second.sessionId);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.eventCount, 0);
  EXPECT_EQ(d.recording, false);
  EXPECT_EQ(std::filesystem::file_size(*d.eventsPath), 0u);
  EXPECT_EQ(rt->discardCompleted(*second.sessionId).error, "recording_review_unavailable");  // once only
}

TEST(RRRuntimeTasks, TaskScopedRecordingsKeepSixteenReceipts) {
  RuntimeFixture f;
  auto env = f.environment();
  env.actionJournal = std::make_shared<RecordingActionJournal>(64, 1 << 20, 8);
  auto rt = f.make(env);
  auto taskStart = [&](const base::Uuid& task) { return rt->handle(RRRecordCommand::start, task, true, false); };
  EXPECT_EQ(rt->handle(RRRecordCommand::start, std::nullopt, true, false).error, Strings::taskRecordingUnavailable());
  std::vector<base::Uuid> tasks;
  for (int i = 0; i < 17; ++i) {
    tasks.push_back(base::Uuid::random());
    auto s = taskStart(tasks.back());
    ASSERT_TRUE(s.ok) << s.error.value_or("");
    EXPECT_EQ(s.taskOnly, true);
    EXPECT_TRUE(f.calls->has("controls.configure"));
    EXPECT_NE(s.metadataPath->find(".task-recordings"), std::string::npos);
    // Task recordings have no capture; nobody else may touch a live one.
    EXPECT_EQ(start(*rt).error, Strings::anotherTaskRecording());
    EXPECT_EQ(rt->handle(RRRecordCommand::status, base::Uuid::random(), false, false).error,
              Strings::anotherTaskRecording());
    f.controls->onAction(RecordingControlAction::stop);
    EXPECT_FALSE(rt->isRecording());
  }
  EXPECT_TRUE(f.captures.empty());
  EXPECT_EQ(rt->keptReceiptCount(), 16u);
  // The oldest receipt was pushed out; the others answer their task's status and stop.
  auto gone = rt->handle(RRRecordCommand::stop, tasks[0], false, false);
  EXPECT_EQ(gone.error, Strings::noAccessibleTaskRecording());
  auto st = rt->handle(RRRecordCommand::status, tasks[1], false, false);
  EXPECT_EQ(st.endReason, "recording_controls_stopped");
  EXPECT_TRUE(st.observedAtMs);
  auto taken = rt->handle(RRRecordCommand::stop, tasks[1], false, false);
  EXPECT_EQ(taken.sessionId, st.sessionId);
  EXPECT_EQ(rt->keptReceiptCount(), 15u);
  // Another task's ended session is not shown.
  auto hidden = rt->handle(RRRecordCommand::status, base::Uuid::random(), false, false);
  EXPECT_EQ(hidden.recording, false);
  EXPECT_FALSE(hidden.sessionId);
}

TEST(RRRuntimeTasks, ATaskStartDuringADesktopRecordingCannotSwitchScope) {
  RuntimeFixture f;
  auto env = f.environment();
  env.actionJournal = std::make_shared<RecordingActionJournal>(64, 1 << 20, 8);
  auto rt = f.make(env);
  ASSERT_TRUE(start(*rt).ok);
  EXPECT_TRUE(f.calls->has("controls.configure"));  // a journal forbids pausing
  f.controls->onAction(RecordingControlAction::pause);
  EXPECT_FALSE(f.calls->has("controls.paused"));
  EXPECT_EQ(f.captures.size(), 1u);
  EXPECT_EQ(rt->handle(RRRecordCommand::start, base::Uuid::random(), true, false).error, Strings::cannotSwitchScope());
}

TEST(RRRuntimeReplies, ActionsFileNextToASessionIsReportedOnlyWhenRegular) {
  RuntimeFixture f;
  auto rt = f.make();
  auto s = start(*rt);
  stop(*rt);
  auto dir = *rt->store().directory(*s.sessionId);
  EXPECT_FALSE(status(*rt).actionsPath);
  std::filesystem::create_symlink("/etc/hostname", dir / "actions.jsonl");
  EXPECT_FALSE(status(*rt).actionsPath);
  std::filesystem::remove(dir / "actions.jsonl");
  std::ofstream(dir / "actions.jsonl") << "";
  EXPECT_EQ(status(*rt).actionsPath, (dir / "actions.jsonl").string());
}

TEST(RRRuntimeReplies, AJournalWarningJoinsTheReplyWarning) {
  RuntimeFixture f;
  auto env = f.environment();
  auto journal = std::make_shared<RecordingActionJournal>(64, 1 << 20, 8);
  env.actionJournal = journal;
  auto rt = f.make(env);
  auto s = start(*rt);
  EXPECT_EQ(s.actionCount, 0);
  RecordedActionClient client{"c", "mcp", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(journal->begin("a1", client, "click", std::nullopt));
  EXPECT_FALSE(journal->begin(" ", client, "click", std::nullopt));  // refused: a gap and a warning
  auto stopped = stop(*rt);
  EXPECT_EQ(stopped.actionCount, 1);
  EXPECT_EQ(stopped.actionsPath, (*rt->store().directory(*s.sessionId) / "actions.jsonl").string());
  // Two events but one action: no zero-events warning, only the journal's.
  EXPECT_EQ(stopped.warning, std::string(RecordingActionJournal::kOverflowWarning));
}

TEST(RRRuntimeLifecycle, AMinimalEnvironmentRecordsWithoutLeaseOrJournal) {
  RuntimeFixture f;
  struct BareControls : RecordingControls {
    int shown = 0, hidden = 0;
    void show(std::function<void(RecordingControlAction)>) override { ++shown; }
    void hide() override { ++hidden; }
  };
  auto controls = std::make_shared<BareControls>();
  RecordingRuntimeEnvironment env;
  env.makeCapture = [&](const std::shared_ptr<RecordingService>&) {
    auto c = std::make_shared<testing::FakeCapture>();
    c->calls = f.calls;
    return c;
  };
  env.controls = controls;
  env.scheduleLimit = [&](double, std::function<void()>) {
    auto d = std::make_shared<testing::FakeDeadline>();
    d->calls = f.calls;
    return d;
  };
  env.notificationClient = f.notifier;
  EXPECT_FALSE(env.acquireLease);
  EXPECT_FALSE(env.actionJournal);
  EXPECT_FALSE(env.recorderPID);
  auto rt = f.make(env);
  auto s = start(*rt, true);
  ASSERT_TRUE(s.ok) << s.error.value_or("");
  EXPECT_FALSE(std::filesystem::exists(f.root / ".runtime-owner"));
  stop(*rt);
  // Configuring, submitting and failures change nothing on such controls.
  EXPECT_TRUE(rt->showFailurePresentation(*s.sessionId, RecordingFailurePresentation::stop).ok);
  EXPECT_TRUE(rt->finishStopPresentation(*s.sessionId).ok);
  EXPECT_EQ(controls->shown, 1);
  EXPECT_EQ(controls->hidden, 1);
}

TEST(RRRuntimeLifecycle, RecoveryClosesSessionsOfADeadProcess) {
  RuntimeFixture f;
  std::string id;
  {
    RecordingService service{SessionStore(f.root)};
    auto meta = service.start(RecordFilter::standard(), false);
    ASSERT_TRUE(meta);
    id = meta->id;
    // The service dies without a stop: its lock goes with it.
  }
  auto rt = f.make();
  EXPECT_EQ(f.logLines, (std::vector<std::string>{"recovered interrupted recording " + id + " (service_terminated)"}));
  auto st = status(*rt);
  EXPECT_EQ(st.endReason, "service_terminated");
}

}  // namespace
}  // namespace rr
