#include <gtest/gtest.h>

#include <climits>

#include "RRControlContract/contract_json.hpp"
#include "RRControlContract/notification.hpp"
#include "RRControlContract/record_command.hpp"
#include "RRControlContract/record_reply.hpp"
#include "RRControlContract/task_binding.hpp"

namespace rr {
namespace {

RRRecordReply everyField() {
  RRRecordReply r(true, "recording_session_changed", "5F1C0B7E-3D2A-4C8B-9E1F-0A2B3C4D5E6F",
                  "/tmp/rec/events.jsonl", "/tmp/rec/session.json", INT64_MAX, INT64_MIN, 0,
                  9007199254740993, "", true, false, -1, "no user actions \"quoted\" ✓",
                  "/tmp/rec/actions.jsonl", 42, false);
  r.paused = false;
  r.activeDurationMs = 1800000;
  r.generationOwner = "composer";
  r.completionNotification = RecordingNotificationStatus::failed;
  r.buttonNotificationEnabled = true;
  r.alreadyDelivered = false;
  r.stopping = true;
  r.presentationAction = "dismiss";
  return r;
}

TEST(RRRecordReply, WritesOnlyTheFieldsThatAreSet) {
  EXPECT_EQ(RRRecordReply(true).encode(), R"({"ok":true})");
  EXPECT_EQ(RRRecordReply(false, "No active recording").encode(),
            R"({"ok":false,"error":"No active recording"})");
  RRRecordReply notActive(true);
  notActive.alreadyActive = false;
  EXPECT_EQ(notActive.encode(), R"({"ok":true,"alreadyActive":false})");
  RRRecordReply ended(true);
  ended.endReason = "";
  ended.completionNotification = RecordingNotificationStatus::pending;
  EXPECT_EQ(ended.encode(), R"({"ok":true,"endReason":"","completionNotification":"pending"})");
}

TEST(RRRecordReply, ConstructorTakesTheTrailingPathCountAndScopeLast) {
  RRRecordReply r(true, std::nullopt, "s", "e", "m", 1, 2, 3, 4, "tool_stopped", true, true, 5,
                  "w", "a", 6, true);
  EXPECT_EQ(r.sessionId, "s");
  EXPECT_EQ(r.eventsPath, "e");
  EXPECT_EQ(r.metadataPath, "m");
  EXPECT_EQ(r.startedAtMs, 1);
  EXPECT_EQ(r.endedAtMs, 2);
  EXPECT_EQ(r.observedAtMs, 3);
  EXPECT_EQ(r.eventCount, 4);
  EXPECT_EQ(r.endReason, "tool_stopped");
  EXPECT_EQ(r.suppressedEventCount, 5);
  EXPECT_EQ(r.warning, "w");
  EXPECT_EQ(r.actionsPath, "a");
  EXPECT_EQ(r.actionCount, 6);
  EXPECT_EQ(r.taskOnly, true);
  EXPECT_FALSE(r.paused || r.activeDurationMs || r.generationOwner || r.completionNotification ||
               r.buttonNotificationEnabled || r.alreadyDelivered || r.stopping ||
               r.presentationAction);
}

TEST(RRRecordReply, EveryFieldRoundTripsWith64BitValuesExact) {
  const RRRecordReply reply = everyField();
  const std::string text = reply.encode();
  EXPECT_NE(text.find(R"("startedAtMs":9223372036854775807)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("endedAtMs":-9223372036854775808)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("eventsPath":"\/tmp\/rec\/events.jsonl")"), std::string::npos);
  auto back = RRRecordReply::decode(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, reply);
  // Every one of the 25 keys was written.
  auto parsed = base::json::parse(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 25u);
  // Any single field changed makes the replies unequal.
  RRRecordReply other = reply;
  other.presentationAction.reset();
  EXPECT_NE(other, reply);
}

TEST(RRRecordReply, DecodingRules) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({})", false},
      {R"({"ok":null})", false},
      {R"({"ok":1})", false},
      {R"({"ok":"true"})", false},
      {R"([true])", false},
      {R"({"ok":true,"recording":null})", true},
      {R"({"ok":true,"eventCount":"3"})", false},
      {R"({"ok":true,"eventCount":1.5})", false},
      {R"({"ok":true,"eventCount":2.0})", true},
      {R"({"ok":true,"eventCount":9223372036854775808})", false},
      {R"({"ok":true,"startedAtMs":true})", false},
      {R"({"ok":true,"recording":"yes"})", false},
      {R"({"ok":true,"sessionId":7})", false},
      {R"({"ok":true,"completionNotification":"sent"})", true},
      {R"({"ok":true,"completionNotification":"Sent"})", false},
      {R"({"ok":true,"completionNotification":"delivered"})", false},
      {R"({"ok":true,"completionNotification":null})", true},
      {R"({"ok":false,"future":{"x":[1,2]},"error":"e"})", true},
      {R"({"ok":true} x)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = RRRecordReply::decode(c.json);
    EXPECT_EQ(r.ok(), c.ok) << (r ? "" : r.error());
  }
  auto nullRecording = RRRecordReply::decode(R"({"ok":true,"recording":null,"eventCount":2.0})");
  ASSERT_TRUE(nullRecording);
  EXPECT_FALSE(nullRecording->recording);
  EXPECT_EQ(nullRecording->eventCount, 2);
  auto bad = RRRecordReply::decode(R"({"ok":true,"eventCount":"3"})");
  EXPECT_NE(bad.error().find("eventCount"), std::string::npos) << bad.error();
}

TEST(RRRecordCommand, RawValuesAndJSON) {
  const std::pair<const char*, RRRecordCommand> all[] = {{"start", RRRecordCommand::start},
                                                         {"status", RRRecordCommand::status},
                                                         {"stop", RRRecordCommand::stop},
                                                         {"cancel", RRRecordCommand::cancel}};
  for (auto [raw, command] : all) {
    EXPECT_EQ(rawValue(command), raw);
    EXPECT_EQ(recordCommandFromRaw(raw), command);
    EXPECT_EQ(encodeRecordCommand(command), std::string("\"") + raw + "\"");
    auto back = decodeRecordCommand(encodeRecordCommand(command));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, command);
  }
  for (const char* raw : {"Start", " start", "start ", "STOP", "", "pause"}) {
    EXPECT_EQ(recordCommandFromRaw(raw), std::nullopt) << raw;
  }
  for (const char* json : {R"("Stop")", "3", "null", R"(["stop"])", R"("stop)"}) {
    EXPECT_FALSE(decodeRecordCommand(std::string_view(json))) << json;
  }
}

TEST(RecordingNotificationStatus, RawValuesAndJSON) {
  EXPECT_EQ(rawValue(RecordingNotificationStatus::pending), "pending");
  EXPECT_EQ(rawValue(RecordingNotificationStatus::sent), "sent");
  EXPECT_EQ(rawValue(RecordingNotificationStatus::failed), "failed");
  EXPECT_EQ(notificationStatusFromRaw("failed"), RecordingNotificationStatus::failed);
  EXPECT_EQ(notificationStatusFromRaw("Failed"), std::nullopt);
  EXPECT_EQ(encodeNotificationStatus(RecordingNotificationStatus::sent), "\"sent\"");
  EXPECT_TRUE(decodeNotificationStatus(std::string_view(R"("pending")")));
  EXPECT_FALSE(decodeNotificationStatus(std::string_view(R"("queued")")));
}

TEST(RecordingNotificationTarget, JSONForm) {
  RecordingNotificationTarget target{"/Users/a/.runner/state.json", "agent-1", "conv/9",
                                     "/Users/a/work", std::nullopt};
  EXPECT_EQ(target.encode(),
            R"({"runnerStatePath":"\/Users\/a\/.runner\/state.json","agentId":"agent-1",)"
            R"("conversationKey":"conv\/9","workspacePath":"\/Users\/a\/work"})");
  auto back = RecordingNotificationTarget::decode(target.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, target);

  RecordingNotificationTarget withLanguage = target;
  withLanguage.notificationLanguage = "zh-TW";
  EXPECT_NE(withLanguage, target);
  auto back2 = RecordingNotificationTarget::decode(withLanguage.encode());
  ASSERT_TRUE(back2);
  EXPECT_EQ(*back2, withLanguage);

  const char* nullLanguage =
      R"({"runnerStatePath":"/r","agentId":"a","conversationKey":"c","workspacePath":"/w",)"
      R"("notificationLanguage":null,"extra":1})";
  auto read = RecordingNotificationTarget::decode(nullLanguage);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->notificationLanguage, std::nullopt);

  for (const char* bad : {
           R"({"agentId":"a","conversationKey":"c","workspacePath":"/w"})",
           R"({"runnerStatePath":null,"agentId":"a","conversationKey":"c","workspacePath":"/w"})",
           R"({"runnerStatePath":"/r","agentId":1,"conversationKey":"c","workspacePath":"/w"})",
           R"({"runnerStatePath":"/r","agentId":"a","conversationKey":"c","workspacePath":"/w","notificationLanguage":2})",
       }) {
    EXPECT_FALSE(RecordingNotificationTarget::decode(bad)) << bad;
  }
}

TEST(RRTaskBinding, FromEnvironment) {
  EXPECT_EQ(RRTaskBinding::environmentKey, "VEXA_RR_TASK_ID");
  const std::string upper = "5F1C0B7E-3D2A-4C8B-9E1F-0A2B3C4D5E6F";
  const std::string lower = "5f1c0b7e-3d2a-4c8b-9e1f-0a2b3c4d5e6f";
  using Env = std::map<std::string, std::string, std::less<>>;
  auto id = RRTaskBinding::fromEnvironment(Env{{"VEXA_RR_TASK_ID", lower}});
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), upper);
  EXPECT_EQ(RRTaskBinding::fromEnvironment(Env{{"VEXA_RR_TASK_ID", upper}}), id);
  EXPECT_EQ(RRTaskBinding::fromEnvironment(Env{}), std::nullopt);
  EXPECT_EQ(RRTaskBinding::fromEnvironment(Env{{"OTHER", upper}}), std::nullopt);
  for (const std::string& bad : {" " + upper, upper + "\n", std::string(""), upper.substr(1),
                                 std::string("not-a-uuid")}) {
    EXPECT_EQ(RRTaskBinding::fromEnvironment(Env{{"VEXA_RR_TASK_ID", bad}}), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace rr
