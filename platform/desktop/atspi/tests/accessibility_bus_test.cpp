#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/testing/scoped_env.hpp"
#include "base/testing/session_bus.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/desktop/atspi/accessibility_bus.hpp"

namespace {

// A private session bus; stopping it waits for the accessibility services it started,
// which write in the test's runtime folder.
struct Bus : base::testing::SessionBus {
  Bus() { start(); }
};

// A runtime folder of the test's own, settings in memory, no display.
class PlatformDesktopAccessibilityBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!base::testing::on_path("dbus-daemon") || !base::testing::on_path("dbus-send")) GTEST_SKIP() << "no dbus";
    if (!base::testing::on_path("/usr/libexec/at-spi-bus-launcher")) GTEST_SKIP() << "at-spi2-core missing";
  }
  const base::testing::TempDir runtime_{"a11y-bus-run-"};
  base::testing::ScopedEnv run_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  base::testing::ScopedEnv settings_{"GSETTINGS_BACKEND", "memory"};
  base::testing::ScopedEnv noDisplay_{"DISPLAY", nullptr};
};

}  // namespace

// Trust is what the session's accessibility bus says, never a variable alone.
TEST_F(PlatformDesktopAccessibilityBus, EnabledOnlyWhereTheBusAnswersAndSaysSo) {
  {
    base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", nullptr);
    base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
    EXPECT_FALSE(platform::desktop::accessibilityBusEnabled(500));
    EXPECT_EQ(platform::desktop::accessibilityBusStatus(500), std::nullopt);
    EXPECT_FALSE(platform::desktop::requestAccessibility(false, 500));
    base::testing::ScopedEnv dead("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(platform::desktop::accessibilityBusEnabled(500));
    EXPECT_EQ(platform::desktop::accessibilityBusStatus(500), std::nullopt);
  }
  Bus session;
  ASSERT_FALSE(session.address().empty());
  base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", session.address().c_str());
  base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
  // The accessibility service starts on the first question, switched off: denied, not
  // unknown.
  EXPECT_FALSE(platform::desktop::accessibilityBusEnabled());
  EXPECT_EQ(platform::desktop::accessibilityBusStatus(), std::optional<bool>(false));
  ASSERT_EQ(base::testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                                "variant:boolean:true"}),
            0);
  EXPECT_TRUE(platform::desktop::accessibilityBusEnabled());
  EXPECT_EQ(platform::desktop::accessibilityBusStatus(), std::optional<bool>(true));

  // Without a session bus, an accessibility bus named directly that answers.
  base::testing::ScopedEnv noSession("DBUS_SESSION_BUS_ADDRESS", nullptr);
  Bus direct;
  base::testing::ScopedEnv named("AT_SPI_BUS_ADDRESS", direct.address().c_str());
  EXPECT_TRUE(platform::desktop::accessibilityBusEnabled(500));
}

namespace {
// A property of the session's org.a11y.Status, as another client reads it.
std::string statusProperty(const char* name) {
  const std::string command = std::string("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                          "org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:") + name;
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out.find("boolean true") != std::string::npos ? "true" : out.find("boolean false") != std::string::npos ? "false" : out;
}
}  // namespace

// Asking applications to expose their trees switches the session's status on, the
// screen-reader flag separately, and every client of the session sees it.
TEST_F(PlatformDesktopAccessibilityBus, RequestingAccessibilitySwitchesTheSessionStatusOn) {
  base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
  Bus session;
  ASSERT_FALSE(session.address().empty());
  base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", session.address().c_str());
  EXPECT_EQ(statusProperty("IsEnabled"), "false");
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "false");
  EXPECT_TRUE(platform::desktop::requestAccessibility(false));
  EXPECT_EQ(statusProperty("IsEnabled"), "true");
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "false");
  EXPECT_TRUE(platform::desktop::requestAccessibility(true));
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
  EXPECT_EQ(platform::desktop::accessibilityBusStatus(), std::optional<bool>(true));
}

// What the requests turned on is put back once, and only where it is still on; what was
// on before them stays on.
TEST_F(PlatformDesktopAccessibilityBus, WithdrawingPutsBackOnlyWhatTheRequestsTurnedOn) {
  base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
  Bus session;
  ASSERT_FALSE(session.address().empty());
  base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", session.address().c_str());
  auto set = [](const char* name, bool on) {
    return base::testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                               "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                               std::string("string:") + name, on ? "variant:boolean:true" : "variant:boolean:false"});
  };
  ASSERT_EQ(set("IsEnabled", true), 0);
  EXPECT_TRUE(platform::desktop::requestAccessibility(false));
  EXPECT_TRUE(platform::desktop::requestAccessibility(true));
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
  platform::desktop::withdrawAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "false");
  EXPECT_EQ(statusProperty("IsEnabled"), "true") << "it was on before";
  // Turned off by someone else meanwhile, then on again by a screen reader: theirs.
  EXPECT_TRUE(platform::desktop::requestAccessibility(true));
  ASSERT_EQ(set("ScreenReaderEnabled", false), 0);
  platform::desktop::withdrawAccessibilityRequests();
  ASSERT_EQ(set("ScreenReaderEnabled", true), 0);
  platform::desktop::withdrawAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
}

namespace {
// Sets a property of the session's org.a11y.Status as another client (the user's
// settings, a screen reader) would.
int setStatus(const char* name, bool on) {
  return base::testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                             std::string("string:") + name, on ? "variant:boolean:true" : "variant:boolean:false"});
}
}  // namespace

// What this process turned on in an earlier session is not what it may turn off in the
// next: a withdrawal there leaves the user's own settings alone.
TEST_F(PlatformDesktopAccessibilityBus, WithdrawingInALaterSessionLeavesThatSessionsSettings) {
  base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
  {
    Bus earlier;
    ASSERT_FALSE(earlier.address().empty());
    base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", earlier.address().c_str());
    EXPECT_TRUE(platform::desktop::requestAccessibility(false));
    EXPECT_TRUE(platform::desktop::requestAccessibility(true));
    EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
  }
  Bus later;
  ASSERT_FALSE(later.address().empty());
  base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", later.address().c_str());
  ASSERT_EQ(setStatus("IsEnabled", true), 0);
  ASSERT_EQ(setStatus("ScreenReaderEnabled", true), 0);
  platform::desktop::withdrawAccessibilityRequests();
  EXPECT_EQ(statusProperty("IsEnabled"), "true");
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
}

namespace {
// A process that asks for the screen reader flag and is killed before it can withdraw.
void requestThenDie() {
  const pid_t child = ::fork();
  if (child == 0) {
    platform::desktop::requestAccessibility(true);
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}
}  // namespace

// A killed process cannot put back what it turned on: the next one finds what it was
// before and puts it back, at once or, when it asks for it too, when it withdraws.
TEST_F(PlatformDesktopAccessibilityBus, WhatAKilledProcessTurnedOnIsPutBackByTheNext) {
  base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
  Bus session;
  ASSERT_FALSE(session.address().empty());
  base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", session.address().c_str());
  ASSERT_EQ(statusProperty("ScreenReaderEnabled"), "false");

  requestThenDie();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
  platform::desktop::recoverAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "false");

  // Found on: not the user's setting but the killed process's.
  requestThenDie();
  EXPECT_TRUE(platform::desktop::requestAccessibility(true));
  platform::desktop::recoverAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true") << "this process still wants it";
  platform::desktop::withdrawAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "false");

  // The user's own setting, on before anyone asked, stays on through it all.
  ASSERT_EQ(setStatus("ScreenReaderEnabled", true), 0);
  EXPECT_TRUE(platform::desktop::requestAccessibility(true));
  platform::desktop::recoverAccessibilityRequests();
  platform::desktop::withdrawAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
}

// With no runtime folder to keep the record in, this process still puts back what it
// turned on.
TEST_F(PlatformDesktopAccessibilityBus, WithoutAFolderForTheRecordWithdrawingStillPutsBack) {
  base::testing::ScopedEnv a("AT_SPI_BUS_ADDRESS", nullptr);
  Bus session;
  ASSERT_FALSE(session.address().empty());
  base::testing::ScopedEnv s("DBUS_SESSION_BUS_ADDRESS", session.address().c_str());
  ASSERT_EQ(statusProperty("ScreenReaderEnabled"), "false");
  base::testing::ScopedEnv noRun("XDG_RUNTIME_DIR", nullptr);
  EXPECT_TRUE(platform::desktop::requestAccessibility(true));
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "true");
  platform::desktop::withdrawAccessibilityRequests();
  EXPECT_EQ(statusProperty("ScreenReaderEnabled"), "false");
}
