#include "platform/signal_source.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

using namespace std::chrono_literals;

TEST(SignalSource, DeliversOnTheQueueAndRestoresTheOldAction) {
  struct sigaction before {};
  ::sigaction(SIGUSR1, nullptr, &before);
  auto q = platform::Queue::serial("signals");
  std::atomic<int> seen{0};
  std::atomic<bool> onQueue{false};
  platform::Semaphore hit;
  {
    platform::SignalSource source(SIGUSR1, q, [&] {
      onQueue = q.isCurrent();
      ++seen;
      hit.signal();
    });
    ::raise(SIGUSR1);  // would end the process without the source
    ASSERT_TRUE(hit.wait(5s));
    EXPECT_TRUE(onQueue);
    ::raise(SIGUSR1);
    ASSERT_TRUE(hit.wait(5s));
    EXPECT_EQ(seen.load(), 2);
  }
  struct sigaction after {};
  ::sigaction(SIGUSR1, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // Main-queue sources run when the main queue is pumped.
  bool ran = false;
  platform::SignalSource mainSource(SIGUSR2, platform::Queue::main(), [&] { ran = true; });
  ::raise(SIGUSR2);
  EXPECT_TRUE(platform::mainloop::runUntil([&] { return ran; }, 5s));
}
