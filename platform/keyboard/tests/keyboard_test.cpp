#include <gtest/gtest.h>

#include "platform/keyboard/mac_keycodes.hpp"

TEST(PlatformKeyboard, KeyCodesRoundTrip) {
  int mapped = 0;
  for (std::uint16_t mac = 0; mac < 128; ++mac) {
    const auto evdev = platform::keyboard::evdevFromMacKeycode(mac);
    if (!evdev) continue;
    ++mapped;
    EXPECT_EQ(platform::keyboard::macKeycodeFromEvdev(*evdev), mac) << mac;
  }
  EXPECT_GE(mapped, 110);
  EXPECT_EQ(platform::keyboard::evdevFromMacKeycode(0x00), 30);  // A
  EXPECT_EQ(platform::keyboard::evdevFromMacKeycode(0x3D), 100);  // right Option = right Alt
}
