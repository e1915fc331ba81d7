#include "base/spare_cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace {

TEST(BaseSpareCores, RunnableCountFromTheLoadLine) {
  struct Case {
    const char* text;
    std::optional<unsigned> runnable;
  };
  for (const Case& c : {Case{"0.52 0.58 0.59 3/452 12345\n", 3u}, Case{"12.00 9.10 8.00 17/1203 9", 17u},
                        Case{"0.52 0.58 0.59 /452 1", std::nullopt}, Case{"0.52 0.58 3/452", std::nullopt},
                        Case{"0.52 0.58 0.59 x/452 1", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(base::runnable_threads(c.text), c.runnable) << c.text;
  }
}

TEST(BaseSpareCores, SpareIsCoresLessRunnableWithinTheCap) {
  EXPECT_EQ(base::spare_of(8, 1, 3), 3u);   // idle machine: the cap
  EXPECT_EQ(base::spare_of(8, 6, 3), 2u);
  EXPECT_EQ(base::spare_of(8, 8, 3), 0u);   // busy: none
  EXPECT_EQ(base::spare_of(8, 17, 3), 0u);  // overloaded: none, not a wrapped count
  EXPECT_LE(base::spare_cores(2), 2u);
}

TEST(BaseSpareCores, APinnedProcessMeetsItsShareOfTheOthers) {
  struct Case {
    unsigned cores, runnable, cap, online, spare;
  };
  for (const Case& c : {Case{2, 5, 2, 15, 1},   // 4 others over 15 cores: none on our 2
                        Case{2, 9, 2, 15, 0},   // 8 others: one on our 2
                        Case{2, 1, 2, 15, 1},   // only the caller
                        Case{2, 0, 2, 15, 2},   // a count that missed the caller
                        Case{4, 31, 3, 16, 0},  // 30 others: 7 on our 4
                        Case{4, 9, 3, 16, 1},   // 8 others: 2 on our 4
                        Case{8, 6, 3, 8, 2},    // not pinned: the whole count
                        Case{8, 6, 3, 4, 2}}) { // fewer online than usable: the whole count
    EXPECT_EQ(base::spare_of(c.cores, c.runnable, c.cap, c.online), c.spare)
        << c.cores << " cores, " << c.runnable << " runnable, " << c.online << " online";
  }
}

TEST(BaseSpareCores, UsableCoresFollowTheAffinity) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(base::usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
  unsigned pinned = 0, spare_when_pinned = 99;
  std::thread([&] {  // affinity is per thread: pin a thread of our own to one core
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &one);
        break;
      }
    }
    if (::sched_setaffinity(0, sizeof one, &one) == 0) {
      pinned = base::usable_cores();
      spare_when_pinned = base::spare_cores(3);
    }
  }).join();
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(spare_when_pinned, 0u);  // its one core runs the asking thread itself
}

}  // namespace
