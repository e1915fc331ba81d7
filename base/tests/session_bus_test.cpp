#include "base/testing/session_bus.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A bus stopped at once is gone with its socket: each one left would stay in /tmp.
TEST(BaseTestingSessionBus, StoppedAtOnceLeavesNoSocket) {
  if (!base::testing::on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  for (int i = 0; i < 30; ++i) {
    base::testing::SessionBus bus;
    ASSERT_TRUE(bus.start());
    const std::string address = bus.address();
    ASSERT_EQ(address.rfind("unix:path=", 0), 0u) << address;
    const std::filesystem::path socket = address.substr(10, address.find(',') - 10);
    bus.stop();
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket, ec))) << socket;
    std::filesystem::remove(socket, ec);
  }
}

}  // namespace
