// Start and stop cycles with every thread the runtime meets: journal actions from a
// worker thread, notices sent on the background queue, results posted to the main queue.
// Meant to run under ThreadSanitizer as well as plainly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RRCaptureRuntime/action_journal.hpp"
#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRCaptureRuntime/tests/runtime_fakes.hpp"
#include "base/time.hpp"
#include "platform/dispatch.hpp"

namespace rr {
namespace {

TEST(RRRuntimeCycles, StartStopCyclesAcrossThreads) {
  testing::RuntimeFixture f;
  auto env = f.environment();
  auto journal = std::make_shared<RecordingActionJournal>(256, 1 << 20, 64);
  env.actionJournal = journal;
  auto rt = f.make(env);
  RecordingNotificationTarget target{"/state.json", "agent", "chat", "/work", std::nullopt};
  RecordedActionClient client{"c", "mcp", std::nullopt, std::nullopt, std::nullopt};
  for (int cycle = 0; cycle < 20; ++cycle) {
    auto s = rt->start(target, std::nullopt, false);
    ASSERT_TRUE(s.ok) << s.error.value_or("");
    std::atomic<bool> done{false};
    std::thread actor([&] {
      for (int i = 0; i < 20 && !done; ++i) {
        if (auto t = journal->begin("a" + std::to_string(i), client, "click", std::nullopt)) {
          journal->started(*t, std::nullopt, {{"n", RecordedActionValue(i)}}, {});
          journal->finish(*t, {});
        }
      }
    });
    for (int i = 0; i < 3; ++i) {
      auto e = newEvent(EventKind::mouseClick, EventSource::eventTap, base::nowMs());
      e.x = i;
      e.y = i;
      rt->service().ingest(e);
    }
    if (cycle % 2) {
      f.controls->onAction(RecordingControlAction::stop);
    } else {
      rt->handle(RRRecordCommand::stop, std::nullopt, false, false);
    }
    done = true;
    actor.join();
    platform::mainloop::drain();
  }
  ASSERT_TRUE(platform::mainloop::runUntil(
      [&] {
        auto id = rt->service().meta()->id;
        auto st = rt->completionNotification().status(id);
        return f.calls->count("notify chat Recording complete") == 10 && st &&
               *st != RecordingNotificationStatus::pending;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(f.calls->count("notify chat Recording complete"), 10);
  rt->shutdown();
}

}  // namespace
}  // namespace rr
