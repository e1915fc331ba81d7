#include "vexa-screen-capture/screen_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace addons::screen_capture {
namespace {

TEST(ScreenCaptureClamp, MovesTheRectangleIntoTheDisplay) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t w, h;
    ClampedRect want;
  } cases[] = {
      {-10, 0, 100, 10, {0, 0, 100, 10}},       // moved, not cut
      {5000, 0, 10, 10, {1919, 0, 1, 10}},      // the last column
      {100, 0, 4000, 10, {100, 0, 1820, 10}},   // cut at the right edge
      {0, -5, 10, 5000, {0, 0, 10, 1080}},
      {0, 2000, 10, 10, {0, 1079, 10, 1}},
      {INT32_MIN, INT32_MAX, UINT32_MAX, UINT32_MAX, {0, 1079, 1920, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(clampCaptureRect(c.x, c.y, c.w, c.h, 1920, 1080), c.want) << c.x << "," << c.y;
}

TEST(ScreenCaptureChecks, FirstFailingCheckWins) {
  CaptureRequest ok{1, 0, 0, 10, 10, 100, 100, 1, 0, 0};
  EXPECT_EQ(checkRequest(ok), std::nullopt);
  auto r = ok;
  r.width = 0;
  r.scaleFactor = -1;
  EXPECT_EQ(checkRequest(r), kEmptyRect);
  r = ok;
  r.scaleFactor = std::nan("");
  EXPECT_EQ(checkRequest(r), kBadScale);
  r.scaleFactor = 0;
  r.displayHeight = 0;
  EXPECT_EQ(checkRequest(r), kBadScale);
  r = ok;
  r.displayWidth = 0;
  EXPECT_EQ(checkRequest(r), kEmptyDisplay);
}

TEST(ScreenCaptureHandles, ShortAndZeroHandlesAreSkipped) {
  const std::uint8_t four[4] = {1, 2, 3, 4};
  const std::uint8_t zeros[8] = {};
  const std::uint8_t sixteen[16] = {0x2a, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(handlePointers({{four, 4}, {zeros, 8}, {sixteen, 16}, {sixteen, 16}}),
            (std::vector<std::uint64_t>{0x2a, 0x2a}));
}

TEST(ScreenCaptureBackend, TheVariableDecidesWhenExact) {
  setenv("VEXA_SCREEN_CAPTURE_BACKEND", "cgwindowlist", 1);
  EXPECT_EQ(chooseCaptureBackend(), CaptureBackend::WindowList);
  setenv("VEXA_SCREEN_CAPTURE_BACKEND", "sck", 1);
  EXPECT_EQ(chooseCaptureBackend(), CaptureBackend::ScreenCaptureKit);
  unsetenv("DISPLAY");  // nothing composes: the fallback is the window list
  for (const char* v : {"SCK", "sck ", "\xff\xfe", ""}) {
    setenv("VEXA_SCREEN_CAPTURE_BACKEND", v, 1);
    EXPECT_EQ(chooseCaptureBackend(), CaptureBackend::WindowList) << v;
  }
  unsetenv("VEXA_SCREEN_CAPTURE_BACKEND");
}

TEST(ScreenCaptureExecute, ForcedComposingCaptureWithoutAServerFails) {
  unsetenv("DISPLAY");
  setenv("VEXA_SCREEN_CAPTURE_BACKEND", "sck", 1);
  setenv("VEXA_SCREEN_CAPTURE_DEBUG", "0", 1);
  std::string log;
  auto r = executeCapture({0, 0, 0, 10, 10, 100, 100, 1, 0, 0}, {}, [&](const std::string& l) { log += l; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "screencapturekit requires macOS 14.4+");
  EXPECT_EQ(log, "");
  setenv("VEXA_SCREEN_CAPTURE_BACKEND", "cgwindowlist", 1);
  r = executeCapture({0, 0, 0, 10, 10, 100, 100, 1, 0, 0}, {}, [&](const std::string& l) { log += l; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cgwindowlist capture failed (screen recording permission?)");
  unsetenv("VEXA_SCREEN_CAPTURE_BACKEND");
  unsetenv("VEXA_SCREEN_CAPTURE_DEBUG");
}

}  // namespace
}  // namespace addons::screen_capture
