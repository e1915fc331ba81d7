#include "vexa-scroll-input/scroll_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace addons::scroll_input {
namespace {

using platform::desktop::PointerEvent;

struct FakeEvents : platform::desktop::PointerEvents {
  bool trusted = true;
  bool makes = true;
  int trustQueries = 0;
  std::vector<PointerEvent> posted;
  bool isTrusted() override { return ++trustQueries, trusted; }
  bool post(const PointerEvent& e) override {
    if (!makes) return false;
    posted.push_back(e);
    return true;
  }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ScrollInputMove, RefusedValuesPostNothingAndSkipTheTrustTest) {
  const PointerMoveOptions refused[] = {{10, 20, 0}, {10, 20, -0.0}, {10, 20, -1}, {10, 20, kNaN},
                                        {10, 20, kInf}, {kNaN, 20, 1}, {10, -kInf, 1}};
  for (const auto& o : refused) {
    FakeEvents ev;
    EXPECT_FALSE(movePointer(ev, o)) << o.x << "," << o.y << " scale " << o.scaleFactor;
    EXPECT_EQ(ev.trustQueries, 0);
    EXPECT_TRUE(ev.posted.empty());
  }
}

TEST(ScrollInputMove, PostsTheCoordinatesUnscaled) {
  FakeEvents ev;
  EXPECT_TRUE(movePointer(ev, {10, 20, 2}));
  ASSERT_EQ(ev.posted.size(), 1u);
  EXPECT_EQ(ev.posted[0], (PointerEvent{PointerEvent::Kind::mouseMoved, 10, 20, 0}));
}

TEST(ScrollInputMove, UntrustedOrNoEventGivesFalse) {
  FakeEvents untrusted;
  untrusted.trusted = false;
  EXPECT_FALSE(movePointer(untrusted, {1, 2, 1}));
  EXPECT_TRUE(untrusted.posted.empty());
  FakeEvents none;
  none.makes = false;
  EXPECT_FALSE(movePointer(none, {1, 2, 1}));
}

TEST(ScrollInputWheel, DeltaIsTheSaturatedNegation) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {3, -3}, {-2, 2}, {1, -1}, {std::numeric_limits<std::int32_t>::max(), -std::numeric_limits<std::int32_t>::max()},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}};
  for (auto [lines, delta] : cases) {
    FakeEvents ev;
    EXPECT_TRUE(postScrollWheel(ev, {5.5, 7, lines}));
    ASSERT_EQ(ev.posted.size(), 1u);
    EXPECT_EQ(ev.posted[0], (PointerEvent{PointerEvent::Kind::scrollWheelLines, 5.5, 7, delta})) << lines;
  }
}

TEST(ScrollInputWheel, RefusedValuesSkipTheTrustTest) {
  const ScrollWheelOptions refused[] = {{1, 2, 0}, {kNaN, 2, 3}, {1, kInf, 3}, {-kInf, 2, -3}};
  for (const auto& o : refused) {
    FakeEvents ev;
    ev.trusted = false;
    EXPECT_FALSE(postScrollWheel(ev, o));
    EXPECT_EQ(ev.trustQueries, 0);
  }
  FakeEvents untrusted;
  untrusted.trusted = false;
  EXPECT_FALSE(postScrollWheel(untrusted, {1, 2, 3}));
  EXPECT_EQ(untrusted.trustQueries, 1);
}

}  // namespace
}  // namespace addons::scroll_input
