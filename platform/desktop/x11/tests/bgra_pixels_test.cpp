#include "platform/desktop/x11/bgra_pixels.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace platform::desktop::x11 {
namespace {

TEST(PlatformDesktopX11Pixels, RowsOfEachLayoutBecomeBgraWithOpaqueAlpha) {
  struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<std::uint8_t> src;  // two pixels: pure red, then (16, 128, 255) or its nearest
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {"32-bit native", {32, false, 0xff0000, 0xff00, 0xff}, {0, 0, 255, 7, 255, 128, 16, 0},
       {0, 0, 255, 255, 255, 128, 16, 255}},
      {"32-bit big-endian", {32, true, 0xff0000, 0xff00, 0xff}, {0, 255, 0, 0, 0, 16, 128, 255},
       {0, 0, 255, 255, 255, 128, 16, 255}},
      {"32-bit RGB order", {32, false, 0xff, 0xff00, 0xff0000}, {255, 0, 0, 0, 16, 128, 255, 0},
       {0, 0, 255, 255, 255, 128, 16, 255}},
      {"24-bit packed", {24, false, 0xff0000, 0xff00, 0xff}, {0, 0, 255, 255, 128, 16},
       {0, 0, 255, 255, 255, 128, 16, 255}},
      // 5-6-5: red 31 -> 255; (2, 32, 31) -> (16, 129, 255).
      {"16-bit 565", {16, false, 0xf800, 0x07e0, 0x001f}, {0x00, 0xf8, 0x1f, 0x14},
       {0, 0, 255, 255, 255, 129, 16, 255}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(canConvert(c.layout)) << c.name;
    std::vector<std::uint8_t> out(8, 0);
    convertRow(c.src.data(), 2, c.layout, out.data());
    EXPECT_EQ(out, c.want) << c.name;
  }
  EXPECT_FALSE(canConvert({8, false, 0, 0, 0}));
  EXPECT_FALSE(canConvert({1, false, 0, 0, 0}));
}

}  // namespace
}  // namespace platform::desktop::x11
