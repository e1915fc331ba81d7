#include "RecordReplayCore/recording_end_reason.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace rr;
using namespace std::chrono_literals;

TEST(RecordingEndReason, RawValuesAndLegacyReading) {
  const std::pair<RecordingEndReason, const char*> table[] = {
      {RecordingEndReason::toolStopped, "tool_stopped"},
      {RecordingEndReason::controlsStopped, "recording_controls_stopped"},
      {RecordingEndReason::controlsCancelled, "recording_controls_cancelled"},
      {RecordingEndReason::maxDuration, "max_duration"},
      {RecordingEndReason::serviceTerminated, "service_terminated"},
  };
  for (const auto& [reason, text] : table) {
    EXPECT_EQ(rawValue(reason), text);
    EXPECT_EQ(endReasonFromRawValue(text), reason);
    EXPECT_EQ(*decodeEndReason(text), reason);
  }
  // The older spelling is read only, and only by the decoder.
  EXPECT_EQ(*decodeEndReason("recording_time_limit_reached"), RecordingEndReason::maxDuration);
  EXPECT_EQ(endReasonFromRawValue("recording_time_limit_reached"), std::nullopt);
  for (const char* bad : {"Tool_stopped", "tool_stopped ", "", "MAX_DURATION"}) {
    auto r = decodeEndReason(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), std::string("unknown endReason ") + bad);
  }
  for (const char* s : {"idle", "recording", "paused", "stopped"}) {
    ASSERT_TRUE(statusFromRawValue(s).has_value());
    EXPECT_EQ(rawValue(*statusFromRawValue(s)), s);
  }
  EXPECT_EQ(statusFromRawValue("Paused"), std::nullopt);
  EXPECT_EQ(RecordingLimits::maxDurationSeconds, 1800.0);
}

TEST(RecordingTimeLimit, ExpiresOnceUnlessCancelledOrDropped) {
  auto q = platform::Queue::serial(platform::queueLabel("test"));
  std::atomic<int> fired{0};
  platform::Semaphore done;
  RecordingTimeLimit past(-3, q, [&] { fired += 1; done.signal(); });
  RecordingTimeLimit soon(0.02, q, [&] { fired += 10; done.signal(); });
  RecordingTimeLimit cancelled(0.02, q, [&] { fired += 100; });
  cancelled.cancel();
  {
    RecordingTimeLimit dropped(0.02, q, [&] { fired += 1000; });
  }
  ASSERT_TRUE(done.wait(2s));
  ASSERT_TRUE(done.wait(2s));
  std::this_thread::sleep_for(60ms);
  q.sync([] {});
  EXPECT_EQ(fired.load(), 11);
  soon.cancel();  // after expiry: no effect
  cancelled.cancel();
  EXPECT_EQ(fired.load(), 11);
}

TEST(RecordingTimeLimit, FiresOnTheMainQueueOnlyWhenPumped) {
  bool fired = false;
  RecordingTimeLimit limit(0, platform::Queue::main(), [&] { fired = true; });
  EXPECT_FALSE(fired);
  EXPECT_TRUE(platform::mainloop::runUntil([&] { return fired; }, 2s));
}
