#include "RecordReplayCore/recording_session.hpp"

#include <gtest/gtest.h>

using namespace rr;

namespace {
RecordedEvent ev(EventKind kind, int64_t t) {
  return newEvent(kind, EventSource::application, t);
}
}  // namespace

TEST(RecordingSession, TransitionsAndAppendMirrorTheNormaliser) {
  RecordingSession s(1000);
  s.stop();
  EXPECT_EQ(s.status, RecordingStatus::idle);
  EventNormalizer n;
  EXPECT_EQ(s.append(ev(EventKind::sessionStarted, 1000), n), NormalizerDecision::dropped("session is not recording"));
  EXPECT_EQ(n.size(), 0u);
  s.start();
  EXPECT_EQ(s.append(ev(EventKind::sessionStarted, 1000), n), NormalizerDecision::appended());
  EXPECT_EQ(s.append(ev(EventKind::mouseUp, 1001), n), NormalizerDecision::dropped("mouseUp is capture evidence only"));
  s.pause();
  EXPECT_EQ(s.status, RecordingStatus::paused);
  EXPECT_EQ(s.append(ev(EventKind::navigate, 1002), n).kind(), NormalizerDecision::Case::dropped);
  EXPECT_EQ(s.events.size(), 1u);
  EXPECT_EQ(n.size(), 1u);
  s.start();
  EXPECT_EQ(s.status, RecordingStatus::paused);
  s.resume();
  s.stop();
  s.start();
  s.resume();
  EXPECT_EQ(s.status, RecordingStatus::stopped);
}

TEST(RecordingSession, JsonRoundTripAndStrictReading) {
  RecordingSession s(42);
  s.start();
  EventNormalizer n;
  (void)s.append(ev(EventKind::sessionStarted, 42), n);
  auto text = s.encode();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->rfind("{\"status\":\"recording\",\"events\":[{", 0), 0u);
  EXPECT_NE(text->find("],\"startedAtMs\":42}"), std::string::npos);
  auto back = RecordingSession::decode(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->status, RecordingStatus::recording);
  EXPECT_EQ(back->events, s.events);
  EXPECT_EQ(back->startedAtMs, 42);
  for (const char* bad : {R"({"status":"running","events":[],"startedAtMs":1})", R"({"events":[],"startedAtMs":1})",
                          R"({"status":"idle","startedAtMs":1})", R"({"status":"idle","events":[],"startedAtMs":"1"})",
                          R"({"status":"idle","events":[{}],"startedAtMs":1})"}) {
    EXPECT_FALSE(RecordingSession::decode(bad).ok()) << bad;
  }
}
