// Connections whose X server goes away: an error of that connection, not the end of the
// process, and what keeps a connection for the process opens a new one.
#include "platform/desktop/x11/x11_display.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/scoped_env.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/desktop/x11/x11_screen_capture.hpp"

// Last: the X headers define names (None, Bool) that other headers use.
#include <X11/Xlib.h>

namespace {

namespace x11 = platform::desktop::x11;
using base::testing::ScopedEnv;
using base::testing::Xvfb;

class PlatformDesktopX11Display : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!base::testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  }
};

TEST_F(PlatformDesktopX11Display, ALostServerIsAnErrorOfTheConnection) {
  Xvfb server;
  ASSERT_TRUE(server.start());
  ScopedEnv display("DISPLAY", server.display().c_str());
  auto connection = x11::openDisplay();
  ASSERT_TRUE(connection);
  auto* d = static_cast<Display*>(connection.get());
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XSync(d, False);
  EXPECT_FALSE(x11::displayLost(d));

  server.stop();
  XMapWindow(d, w);
  XSync(d, False);  // Xlib's default ends the process here
  EXPECT_TRUE(x11::displayLost(d));
  XWindowAttributes attributes{};
  EXPECT_EQ(XGetWindowAttributes(d, w, &attributes), 0);
  EXPECT_EQ(XPending(d), 0);
  connection.reset();  // closing a lost connection is fine too
}

TEST_F(PlatformDesktopX11Display, ScreenCapturesGoToTheNextServerAfterOneWentAway) {
  Xvfb first("320x240x24");
  ASSERT_TRUE(first.start());
  {
    ScopedEnv display("DISPLAY", first.display().c_str());
    auto shot = x11::captureScreen(0, {0, 0, 4, 4});
    ASSERT_TRUE(shot.ok()) << shot.error();
  }
  first.stop();
  Xvfb second("200x100x24");
  ASSERT_TRUE(second.start());
  ScopedEnv display("DISPLAY", second.display().c_str());
  auto shot = x11::captureScreen(0, {0, 0, 200, 100});
  ASSERT_TRUE(shot.ok()) << shot.error();
  EXPECT_EQ(shot->width, 200u);
  EXPECT_FALSE(x11::captureScreen(0, {0, 0, 201, 100}).ok()) << "the second server's screen is 200 wide";
}

}  // namespace
