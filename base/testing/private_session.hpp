#pragma once
// Test support: a desktop session of the test binary's own (data and runtime folders, a
// session bus), made once before any test runs, since GLib keeps the first bus and data
// folder it sees. Register it in a test file:
//   [[maybe_unused]] auto* const session =
//       ::testing::AddGlobalTestEnvironment(new base::testing::PrivateSession);
// and skip when PrivateSession::skip() is not empty.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "base/testing/session_bus.hpp"
#include "base/testing/xvfb.hpp"

namespace base::testing {

class PrivateSession : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!on_path("dbus-daemon")) {
      skip_() = "dbus-daemon is not installed";
      return;
    }
    char tmpl[] = "/tmp/vexa-session-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      skip_() = "no folder for the session";
      return;
    }
    root_() = tmpl;
    if (!bus_().startPrivateSession(root_().string())) skip_() = "no session bus could be started";
  }
  void TearDown() override {
    bus_().stop();
    // Services of the session may still be writing as they leave.
    std::error_code ec;
    for (int i = 0; i < 20 && !root_().empty() &&
                    std::filesystem::remove_all(root_(), ec) == static_cast<std::uintmax_t>(-1);
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Why the session could not be made; empty when it was.
  static const std::string& skip() { return skip_(); }
  // Its folder: XDG_DATA_HOME is root()/data, XDG_RUNTIME_DIR root().
  static const std::filesystem::path& root() { return root_(); }

 private:
  static std::string& skip_() {
    static std::string s;
    return s;
  }
  static std::filesystem::path& root_() {
    static std::filesystem::path p;
    return p;
  }
  static SessionBus& bus_() {
    static SessionBus b;
    return b;
  }
};

}  // namespace base::testing
