#include "RRCaptureRuntime/completion_notification.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include "RRCaptureRuntime/capture_values.hpp"
#include "base/testing/scoped_env.hpp"

namespace rr {
namespace {

RecordingNotificationTarget target(std::optional<std::string> language = std::nullopt) {
  return {"/runner.state.json", "agent", "chat", "/work", std::move(language)};
}

RRRecordReply finalReply(const std::string& id, const char* reason = "recording_controls_stopped", int events = 3,
                         std::int64_t startedAtMs = 1'700'000'000'123) {
  RRRecordReply r;
  r.ok = true;
  r.sessionId = id;
  r.eventsPath = "/rec/" + id + "/events.jsonl";
  r.metadataPath = "/rec/" + id + "/session.json";
  r.startedAtMs = startedAtMs;
  r.endedAtMs = startedAtMs + 5000;
  r.eventCount = events;
  r.endReason = reason;
  r.recording = false;
  return r;
}

// Sets TZ for one scope.
struct ScopedTimeZone {
  base::testing::ScopedEnv env;
  explicit ScopedTimeZone(const char* tz) : env("TZ", tz) { ::tzset(); }
  ~ScopedTimeZone() { ::tzset(); }
};

TEST(RRCompletionNotice, StartTimeFollowsTheProcessTimeZone) {
  {
    ScopedTimeZone tz("Asia/Shanghai");
    EXPECT_EQ(RecordingCompletionNotification::formatStartTime(1'700'000'000'123), "2023-11-15T06:13:20.123+08:00");
  }
  {
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(RecordingCompletionNotification::formatStartTime(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(RecordingCompletionNotification::formatStartTime(-1), "1969-12-31T23:59:59.999Z");
  }
  {
    ScopedTimeZone tz("America/St_Johns");
    EXPECT_EQ(RecordingCompletionNotification::formatStartTime(1'700'000'000'123), "2023-11-14T18:43:20.123-03:30");
  }
}

TEST(RRCompletionNotice, OnlyABoundControlsStopWithEnoughEventsIsAnnounced) {
  struct Case {
    const char* name;
    RRRecordReply reply;
    bool notice;
  };
  const std::vector<Case> cases = {
      {"controls stop", finalReply("s1"), true},
      {"two events", finalReply("s1", "recording_controls_stopped", 2), false},
      {"tool stop", finalReply("s1", "tool_stopped"), false},
      {"time limit", finalReply("s1", "max_duration"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCompletionNotification n;
    n.bind("s1", target());
    auto notice = n.complete(c.reply, std::nullopt);
    EXPECT_EQ(notice.has_value(), c.notice);
    EXPECT_FALSE(n.hasBinding());  // taken by the first final reply, announced or not
    EXPECT_EQ(n.status("s1").has_value(), c.notice);
  }
}

TEST(RRCompletionNotice, ABindingWaitsForItsOwnSessionAndAnnouncesOnce) {
  RecordingCompletionNotification n;
  n.bind("s1", target());
  n.bind("s2", target());  // the first binding stays
  EXPECT_TRUE(n.isBound("s1", target()));
  EXPECT_FALSE(n.isBound("s1", target("en")));
  EXPECT_TRUE(n.isBound("s1", std::nullopt));
  EXPECT_FALSE(n.complete(finalReply("s2"), std::nullopt));
  EXPECT_TRUE(n.hasBinding());
  RRRecordReply live = finalReply("s1");
  live.recording = true;
  EXPECT_FALSE(n.complete(live, std::nullopt));
  EXPECT_TRUE(n.hasBinding());
  EXPECT_TRUE(n.complete(finalReply("s1"), std::nullopt));
  EXPECT_FALSE(n.complete(finalReply("s1"), std::nullopt));
  EXPECT_EQ(n.status("s1"), RecordingNotificationStatus::pending);
  n.settle("s1", false);
  n.settle("s1", true);
  EXPECT_EQ(n.status("s1"), RecordingNotificationStatus::failed);
}

TEST(RRCompletionNotice, MessageTextsByLanguage) {
  ScopedTimeZone tz("UTC");
  RecordingCompletionNotification n;
  n.bind("s1", target("zh-Hant-TW"));
  auto notice = n.complete(finalReply("s1"), std::nullopt);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text, "錄製完成");
  EXPECT_EQ(notice->systemPrompt,
            "請以繁體中文回覆。\n这是 Quillmark 的录制按钮完成通知。\n这段录制已停止并保存。\n"
            "录制按钮 · 开始于 2023-11-14T22:13:20.123Z\n"
            "调用 event_stream_stop，并把完整开始时间原样传给 recordingStartedAt，只领取这段录制。\n"
            "首次成功领取后，按 Quillmark 流程生成技能；已领取则不重复生成。\n"
            "直接阅读 stop 随附的事件索引；有 nextLines 时续页，缺关键证据时按行号补详情，不重读全量文件或临时编写解析脚本。"
            "旧宿主没有索引时先读 references/distill.md。\n"
            "找不到时不要停止或改用其他录制。不要在用户可见的回复中展示开始时间。");
  auto zh = RecordingCompletionNotification::message(finalReply("x"), RecordingUILanguage::simplifiedChinese);
  EXPECT_EQ(zh->text, "录制完成");
  EXPECT_EQ(zh->systemPrompt.substr(0, zh->systemPrompt.find('\n')), "请用简体中文回复。");
  // Without a language: the current one for the title and no first line.
  auto plain = RecordingCompletionNotification::message(finalReply("x"), std::nullopt);
  EXPECT_EQ(plain->systemPrompt.substr(0, plain->systemPrompt.find('\n')), "这是 Quillmark 的录制按钮完成通知。");
  RRRecordReply relative = finalReply("x");
  relative.eventsPath = "rec/events.jsonl";
  EXPECT_FALSE(RecordingCompletionNotification::message(relative, std::nullopt));
}

TEST(RRCompletionNotice, ClaimByStartTimeInAnyZone) {
  RecordingCompletionNotification n;
  n.bind("s1", target());
  ASSERT_TRUE(n.complete(finalReply("s1"), std::nullopt));
  std::string local;
  {
    ScopedTimeZone tz("Asia/Shanghai");
    local = RecordingCompletionNotification::formatStartTime(1'700'000'000'123);
  }
  auto first = n.take(local, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->alreadyDelivered, false);
  EXPECT_EQ(first->completionNotification, RecordingNotificationStatus::pending);
  auto second = n.take("2023-11-14T22:13:20.123Z", std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->alreadyDelivered, true);
  EXPECT_FALSE(n.take("2023-11-14T22:13:20.124Z", std::nullopt));
  EXPECT_FALSE(n.take("2023-11-14T22:13:20.123", std::nullopt));  // a zone is required
  EXPECT_FALSE(n.take("2023-11-14T22:13:20Z", std::nullopt));     // and the fraction
  EXPECT_FALSE(n.take("not a time", std::nullopt));
}

TEST(RRCompletionNotice, TaskReceiptsAndAmbiguousTimesClaimNothing) {
  RecordingCompletionNotification n;
  auto task = base::Uuid::random();
  n.bind("s1", target());
  ASSERT_TRUE(n.complete(finalReply("s1"), task));
  const std::string when = "2023-11-14T22:13:20.123Z";
  EXPECT_FALSE(n.take(when, std::nullopt));
  EXPECT_FALSE(n.take(when, base::Uuid::random()));
  EXPECT_TRUE(n.take(when, task));
  n.bind("s2", target());
  ASSERT_TRUE(n.complete(finalReply("s2"), std::nullopt));  // the same start millisecond
  EXPECT_FALSE(n.take(when, task));
  n.markClaimed("unknown");
}

TEST(RRCaptureValues, PresentationsAndCaptureErrorsRoundTrip) {
  EXPECT_EQ(failurePresentationFromRaw("capture-unavailable"), RecordingFailurePresentation::stop);
  EXPECT_EQ(failurePresentationFromRaw("generation-failed"), RecordingFailurePresentation::submission);
  EXPECT_EQ(failurePresentationFromRaw("generation-unknown"), RecordingFailurePresentation::unknown);
  EXPECT_FALSE(failurePresentationFromRaw("Capture-Unavailable"));
  EXPECT_FALSE(failurePresentationFromRaw(""));
  EXPECT_EQ(rawValue(RecordingFailurePresentation::submission), "generation-failed");
  for (auto e : {MacCaptureError::tapCreationFailed, MacCaptureError::tapUnavailable,
                 MacCaptureError::inputMonitoringRequired, MacCaptureError::alreadyRunning}) {
    EXPECT_EQ(macCaptureError(captureError(e)), e);
  }
  EXPECT_EQ(captureError(MacCaptureError::alreadyRunning).message, "capture is already running");
  EXPECT_FALSE(macCaptureError(base::fail("capture is already running")));
  auto& ids = ScreenGlowWindowIDs::shared();
  EXPECT_TRUE(ids.values().empty());
  ids.insert(42);
  EXPECT_TRUE(ids.contains(42));
  ids.remove(42);
  EXPECT_TRUE(ids.values().empty());
}

}  // namespace
}  // namespace rr
