#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "base/testing/scoped_env.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/desktop/x11/x11_login_session.hpp"

// Last: X defines macros (None, Bool) that clash with the test framework's names.
#include <X11/Xlib.h>

namespace pd = platform::desktop;

// The grabbing window's client is named by its process while the window shows; an
// unmapped or destroyed window, or no grab, names nobody.
TEST(PlatformDesktopX11LoginSession, GrabOwnerIsTheGrabbingClientsProcess) {
  if (!base::testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  base::testing::Xvfb server("320x240x24");
  ASSERT_TRUE(server.start());
  base::testing::ScopedEnv display("DISPLAY", server.display().c_str());
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);

  std::optional<uint32_t> grab;
  pd::x11::X11LoginSession session([&] { return grab; });
  auto owner = [&]() -> std::optional<double> {
    auto dict = session.currentDictionary();
    if (!dict) return std::nullopt;
    auto it = dict->find(pd::kSessionSecureInputPIDKey);
    if (it == dict->end()) return std::nullopt;
    return std::get<double>(it->second);
  };
  EXPECT_FALSE(owner());
  grab = static_cast<uint32_t>(w);
  EXPECT_EQ(owner(), static_cast<double>(::getpid()));
  XUnmapWindow(d, w);
  XSync(d, False);
  EXPECT_FALSE(owner());
  XDestroyWindow(d, w);
  XSync(d, False);
  EXPECT_FALSE(owner());
  XCloseDisplay(d);
}
