// The live desktop on a real X server (Xvfb): the accessibility stand-in (applications and
// windows at window level, the stacking order in hit tests, window numbers of a tree
// reader's windows matched by frame and title, windows that go away) and the workspace's
// launch and activation notices, the process behind a client.
#include "platform/desktop/x11/x11_accessibility.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/xvfb.hpp"
#include <filesystem>
#include <fstream>
#include "platform/desktop/app_identity.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/desktop/settings_application.hpp"
#include "platform/desktop/x11/x11_client_process.hpp"
#include "platform/desktop/x11/x11_screen_capture.hpp"
#include "platform/desktop/x11/x11_workspace.hpp"

// Last: the X headers define names (None, Bool) that other headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace pd = platform::desktop;
using pd::x11::X11Accessibility;

class PlatformDesktopX11Live : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
      skip = "Xvfb is not installed";
      return;
    }
    xvfb = new base::testing::Xvfb("640x480x24");
    if (!xvfb->start()) {
      skip = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    d = XOpenDisplay(nullptr);
    if (!d) skip = "the display does not open";
  }
  static void TearDownTestSuite() {
    if (d) XCloseDisplay(d);
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
  void TearDown() override {
    for (Window w : windows_) XDestroyWindow(d, w);
    if (d) XSync(d, False);
  }

  // A mapped top-level window owned (by its _NET_WM_PID) by pid, raised to the front.
  uint32_t window(long pid, int x, int y, unsigned width, unsigned height, const char* title) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect, &attrs);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (title) XStoreName(d, w, title);
    XClassHint hint{const_cast<char*>("probe"), const_cast<char*>("Probe")};
    XSetClassHint(d, w, &hint);
    XMapRaised(d, w);
    XSync(d, False);
    windows_.push_back(w);
    return static_cast<uint32_t>(w);
  }

  static pd::AXValue attribute(pd::AccessibilityBackend& ax, const pd::AXElementRef& e, const char* name) {
    std::optional<pd::AXValue> v;
    int code = ax.copyAttribute(e, name, v);
    return code == pd::axerr::success && v ? *v : pd::AXValue(pd::AXErrorValue{code});
  }

  static inline base::testing::Xvfb* xvfb = nullptr;
  static inline Display* d = nullptr;
  static inline std::string skip;
  std::vector<Window> windows_;
};

TEST_F(PlatformDesktopX11Live, ApplicationsAndWindowsReadAtWindowLevel) {
  X11Accessibility ax;
  const uint32_t a = window(4242, 10, 10, 200, 100, "Alpha");
  const uint32_t b = window(4343, 100, 50, 200, 100, nullptr);
  // In front of everything, a screen-wide window that lets every click through (a glow).
  const uint32_t glow = window(4545, 0, 0, 640, 480, "Glow");
  XShapeCombineRectangles(d, glow, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XSetInputFocus(d, a, RevertToParent, CurrentTime);
  XSync(d, False);

  auto app = ax.application(4242);
  EXPECT_EQ(attribute(ax, app, "AXRole"), pd::AXValue("AXApplication"));
  EXPECT_EQ(attribute(ax, app, "AXTitle"), pd::AXValue("Probe"));
  auto list = attribute(ax, app, "AXWindows");
  ASSERT_TRUE(list.get<pd::AXArray>() && list.get<pd::AXArray>()->size() == 1u);
  auto win = *list.get<pd::AXArray>()->front().get<pd::AXElementRef>();
  EXPECT_EQ(attribute(ax, app, "AXFocusedWindow"), pd::AXValue(win));
  EXPECT_EQ(attribute(ax, ax.application(4343), "AXFocusedWindow"), pd::AXValue(pd::AXErrorValue{pd::axerr::noValue}));

  std::optional<pd::AXArray> values;
  ASSERT_EQ(ax.copyAttributes(win, {"AXRole", "AXSubrole", "AXTitle", "AXPosition", "AXSize", "AXParent", "AXDocument", "AXURL"},
                              values),
            pd::axerr::success);
  EXPECT_EQ(*values, (pd::AXArray{"AXWindow", "AXStandardWindow", "Alpha", pd::Point{10, 10}, pd::Size{200, 100}, app,
                                  pd::AXErrorValue{pd::axerr::noValue}, pd::AXErrorValue{pd::axerr::attributeUnsupported}}));
  uint32_t number = 0;
  ASSERT_EQ(ax.windowNumber(win, number), pd::axerr::success);
  EXPECT_EQ(number, a);
  int32_t owner = 0;
  ASSERT_EQ(ax.pid(win, owner), pd::axerr::success);
  EXPECT_EQ(owner, 4242);

  // The window in front that takes clicks answers where windows overlap; a hit names the
  // application, whose inside this reader cannot see.
  struct Case {
    float x, y;
    int code;
    int32_t pid;
  } cases[] = {{150, 80, pd::axerr::success, 4343}, {20, 20, pd::axerr::success, 4242}, {600, 400, pd::axerr::noValue, 0}};
  for (const auto& c : cases) {
    pd::AXElementRef hit;
    EXPECT_EQ(ax.elementAtPosition(ax.systemWide(), c.x, c.y, hit), c.code) << c.x << "," << c.y;
    if (c.code == pd::axerr::success) {
      EXPECT_EQ(hit, ax.application(c.pid)) << c.x << "," << c.y;
    }
  }
  // Asked of one application, only its windows count, wherever they are stacked.
  pd::AXElementRef hit;
  EXPECT_EQ(ax.elementAtPosition(app, 150, 80, hit), pd::axerr::success);
  EXPECT_EQ(hit, app);

  // A closed window is a dead element, and its application goes with its last window.
  XDestroyWindow(d, b);
  windows_.erase(std::find(windows_.begin(), windows_.end(), Window(b)));
  XSync(d, False);
  EXPECT_EQ(ax.copyAttributes(ax.application(4343), {"AXRole"}, values), pd::axerr::invalidUIElement);
}

TEST_F(PlatformDesktopX11Live, TreeWindowsGetTheServersNumbersAndTheirInsides) {
  // The tree reader knows process 4242 only, with two windows of one size and one at a
  // size the server does not show.
  auto tree = *pd::DesktopModel::load(R"({
    "apps": [{"pid": 4242, "name": "Probe", "windows": [
      {"id": "first", "AXRole": "AXWindow", "AXTitle": "First", "frame": [10, 10, 200, 100], "windowNumber": 1,
       "children": [{"id": "button", "AXRole": "AXButton", "AXTitle": "Go", "frame": [20, 20, 50, 20]}]},
      {"id": "second", "AXRole": "AXWindow", "AXTitle": "Second", "frame": [10, 10, 200, 100], "windowNumber": 2},
      {"id": "stray", "AXRole": "AXWindow", "AXTitle": "Stray", "frame": [300, 300, 40, 40], "windowNumber": 3}]}],
    "serverWindows": [{"number": 1, "pid": 4242, "bounds": [10, 10, 200, 100]}]
  })");
  X11Accessibility ax(tree);
  const uint32_t first = window(4242, 10, 10, 200, 100, "First");
  const uint32_t second = window(4242, 10, 10, 200, 100, "Second");
  window(4343, 400, 300, 100, 100, "Other");

  EXPECT_EQ(ax.application(4242), tree->appElement(4242));
  struct Case {
    const char* element;
    int code;
    uint32_t number;
  } cases[] = {{"first", pd::axerr::success, first},
               {"second", pd::axerr::success, second},
               {"button", pd::axerr::success, first},  // through its "AXWindow"
               {"stray", pd::axerr::failure, 0}};
  for (const auto& c : cases) {
    uint32_t number = 0;
    EXPECT_EQ(ax.windowNumber(tree->element(c.element), number), c.code) << c.element;
    EXPECT_EQ(number, c.number) << c.element;
  }
  // One title on both server windows leaves them apart by nothing: no number rather
  // than a guess.
  XStoreName(d, second, "First");
  XSync(d, False);
  uint32_t number = 0;
  EXPECT_EQ(ax.windowNumber(tree->element("first"), number), pd::axerr::failure);

  // Inside a known application the tree answers; elsewhere the application stands alone.
  pd::AXElementRef hit;
  ASSERT_EQ(ax.elementAtPosition(ax.systemWide(), 25, 25, hit), pd::axerr::success);
  EXPECT_EQ(tree->idOf(hit), "button");
  ASSERT_EQ(ax.elementAtPosition(ax.systemWide(), 450, 350, hit), pd::axerr::success);
  EXPECT_EQ(hit, ax.application(4343));
  EXPECT_EQ(attribute(ax, hit, "AXRole"), pd::AXValue("AXApplication"));
}

TEST_F(PlatformDesktopX11Live, WorkspaceNoticesLaunchesAndFocusChangesWhileObserved) {
  pd::x11::X11Workspace workspace;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> seen;
  auto note = [&](const char* what) {
    return [&, what](const std::optional<pd::RunningApplication>& app) {
      std::lock_guard<std::mutex> g(m);
      seen.push_back(std::string(what) + " " + (app ? std::to_string(app->pid) : "none"));
      cv.notify_all();
    };
  };
  auto waitFor = [&](const std::string& entry) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::seconds(5), [&] { return std::find(seen.begin(), seen.end(), entry) != seen.end(); });
  };
  window(5050, 0, 0, 50, 50, "Before");
  auto launches = workspace.addObserver(pd::WorkspaceNotice::didLaunchApplication, note("launch"));
  auto activations = workspace.addObserver(pd::WorkspaceNotice::didActivateApplication, note("activate"));
  // What ran before observing is no news; what comes after is.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * pd::x11::X11Workspace::kNoticePollMs));
  const uint32_t later = window(5151, 60, 0, 50, 50, "Later");
  EXPECT_TRUE(waitFor("launch 5151"));
  XSetInputFocus(d, later, RevertToParent, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(waitFor("activate 5151"));
  workspace.removeObserver(launches);
  workspace.removeObserver(activations);
  std::lock_guard<std::mutex> g(m);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "launch 5050"), 0);
}

TEST_F(PlatformDesktopX11Live, ClientProcessOfAWindowWithoutItsPidProperty) {
  // Another process maps a window that names no _NET_WM_PID, as Tk and xterm do.
  int ids[2], done[2];
  ASSERT_EQ(pipe(ids), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ids[0]);
    close(done[1]);
    Display* own = XOpenDisplay(nullptr);
    if (!own) _exit(1);
    Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow(own, w);
    XSync(own, False);
    const uint32_t id = static_cast<uint32_t>(w);
    if (write(ids[1], &id, sizeof id) != sizeof id) _exit(1);
    char c;
    while (read(done[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ids[1]);
  close(done[0]);
  uint32_t theirs = 0;
  ASSERT_EQ(read(ids[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
  close(ids[0]);

  EXPECT_EQ(pd::x11::clientProcessId(theirs), std::optional<int32_t>(child));
  EXPECT_EQ(pd::x11::clientProcessId(d, window(4242, 0, 0, 10, 10, "Mine")), std::optional<int32_t>(getpid()));
  // Ids no client holds, and the root (the server's own), name no process.
  EXPECT_EQ(pd::x11::clientProcessId(d, 0), std::nullopt);
  EXPECT_EQ(pd::x11::clientProcessId(d, 0x7fe00000u), std::nullopt);
  EXPECT_EQ(pd::x11::clientProcessId(d, static_cast<uint32_t>(DefaultRootWindow(d))), std::nullopt);

  close(done[1]);
  waitpid(child, nullptr, 0);
  // The client has gone (once the server has noticed): its ids name no one, not even
  // when the asking connection takes over the freed slot.
  std::optional<int32_t> after = child;
  for (int i = 0; i < 100 && after; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = pd::x11::clientProcessId(theirs);
  }
  EXPECT_EQ(after, std::nullopt);
}

// Asking an application for its tree asks the session, through the request given; only
// an application element may ask, and only to switch it on.
TEST_F(PlatformDesktopX11Live, TreeRequestsOfAnApplicationGoToTheSession) {
  X11Accessibility ax;
  window(4242, 10, 10, 200, 100, "Alpha");
  const auto app = ax.application(4242);
  const auto win = *attribute(ax, app, "AXWindows").get<pd::AXArray>()->front().get<pd::AXElementRef>();
  EXPECT_EQ(ax.setAttribute(app, "AXManualAccessibility", true), pd::axerr::attributeUnsupported);  // no request given

  std::vector<bool> asked;
  bool answer = true;
  ax.setTreeRequest([&](bool screenReader) {
    asked.push_back(screenReader);
    return answer;
  });
  struct Case {
    const char* what;
    pd::AXElementRef element;
    const char* name;
    pd::AXValue value;
    bool answer;
    int code;
    std::vector<bool> asked;
  } cases[] = {
      {"status", app, "AXManualAccessibility", true, true, pd::axerr::success, {false}},
      {"screen reader", app, "AXEnhancedUserInterface", true, true, pd::axerr::success, {true}},
      {"refused", app, "AXEnhancedUserInterface", true, false, pd::axerr::cannotComplete, {true}},
      {"switching off", app, "AXManualAccessibility", false, true, pd::axerr::illegalArgument, {}},
      {"not a flag", app, "AXManualAccessibility", "yes", true, pd::axerr::illegalArgument, {}},
      {"a window", win, "AXManualAccessibility", true, true, pd::axerr::attributeUnsupported, {}},
      {"another attribute", app, "AXFrontmost", true, true, pd::axerr::attributeUnsupported, {}},
  };
  for (const auto& c : cases) {
    asked.clear();
    answer = c.answer;
    EXPECT_EQ(ax.setAttribute(c.element, c.name, c.value), c.code) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

// Screen capture is granted where the root window can be read; the privacy settings open
// the running desktop's settings application through its entry, when one is installed.
TEST_F(PlatformDesktopX11Live, ScreenCaptureIsTheRootWindowAndSettingsAreTheDesktopsApplication) {
  pd::x11::X11ScreenCaptureAccess access;
  EXPECT_TRUE(access.preflight());
  EXPECT_TRUE(access.request());

  namespace fs = std::filesystem;
  const base::testing::TempDir home("vexa-x11-settings-");
  fs::create_directories(home / "applications");
  // Each entry leaves a file named after itself when started.
  auto entry = [&](const std::string& id) {
    std::ofstream(home / "applications" / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=touch " << (home / ("started-" + id)).string() << "\n";
  };
  auto started = [&](const std::string& id) {
    for (int i = 0; i < 100 && !fs::exists(home / ("started-" + id)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(home / ("started-" + id));
  };
  base::testing::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  base::testing::ScopedEnv dirs("XDG_DATA_DIRS", (home / "none").c_str());
  const std::string pane = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
  pd::x11::X11Workspace workspace;
  {
    base::testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_FALSE(workspace.openURL(pane));  // no settings application installed
    entry("org.gnome.Settings");
    entry("xfce-settings-manager");
    EXPECT_TRUE(workspace.openURL(pane));
    EXPECT_TRUE(started("xfce-settings-manager"));
    EXPECT_FALSE(fs::exists(home / "started-org.gnome.Settings"));
    EXPECT_FALSE(workspace.openURL("https://example.org/"));  // only the settings are opened here
  }
  struct Case {
    const char* desktops;
    const char* chosen;
  } cases[] = {{"ubuntu:GNOME", "org.gnome.Settings"}, {"XFCE", "xfce-settings-manager"}, {"", "org.gnome.Settings"},
               {"KDE", "org.gnome.Settings"}};  // KDE's is not installed: the first known one that is
  const pd::DesktopEntryIndex index({home / "applications"});
  for (const auto& c : cases) {
    const pd::DesktopEntry* e = pd::settingsApplication(index, c.desktops);
    ASSERT_TRUE(e) << c.desktops;
    EXPECT_EQ(e->id, c.chosen) << c.desktops;
  }
  EXPECT_FALSE(pd::launchDesktopEntry((home / "applications/none.desktop").string()));
}

TEST_F(PlatformDesktopX11Live, ApplicationsHaveTheirDesktopEntryAndLaunch) {
  namespace fs = std::filesystem;
  const base::testing::TempDir home("vexa-x11-entries-");
  fs::create_directories(home / "applications");
  std::ofstream(home / "applications/org.example.Tool.desktop") << "[Desktop Entry]\nType=Application\nName=Tool\n";
  std::ofstream(home / "applications/classy.desktop")
      << "[Desktop Entry]\nType=Application\nName=Classy\nStartupWMClass=ClassyWin\n";
  base::testing::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  base::testing::ScopedEnv dirs("XDG_DATA_DIRS", (home / "none").c_str());

  // A toolkit that publishes its application id, in a window naming no process.
  Window tool = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 30, 30, 0, 0, 0);
  const std::string appId = "org.example.Tool";
  XChangeProperty(d, tool, XInternAtom(d, "_GTK_APPLICATION_ID", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(appId.data()), int(appId.size()));
  XMapWindow(d, tool);
  windows_.push_back(tool);
  // A window manager's frame (no process, no class) around an application's window.
  Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 0, 60, 60, 0, 0, 0);
  Window inner = XCreateSimpleWindow(d, frame, 0, 10, 60, 50, 0, 0, 0);
  const long innerPid = 4747;
  XChangeProperty(d, inner, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&innerPid), 1);
  long state[2] = {1, 0};
  XChangeProperty(d, inner, XInternAtom(d, "WM_STATE", False), XInternAtom(d, "WM_STATE", False), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state), 2);
  XClassHint hint{const_cast<char*>("classy"), const_cast<char*>("ClassyWin")};
  XSetClassHint(d, inner, &hint);
  XMapWindow(d, inner);
  XMapWindow(d, frame);
  windows_.push_back(frame);
  XSync(d, False);

  pd::x11::X11Workspace workspace;
  auto mine = workspace.application(getpid());
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->bundleIdentifier, "org.example.Tool");
  EXPECT_EQ(mine->bundlePath, (home / "applications/org.example.Tool.desktop").string());
  EXPECT_EQ(mine->localizedName, "Tool");
  ASSERT_TRUE(mine->launchDateMs);
  EXPECT_EQ(mine->launchDateMs, pd::ProcessFiles{}.startTimeMs(getpid()));

  auto framed = workspace.application(4747);
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->bundleIdentifier, "classy");
  EXPECT_EQ(framed->localizedName, "ClassyWin");
  // The frame is the window the list shows, owned by the application inside.
  auto list = workspace.onScreenWindows();
  ASSERT_TRUE(list);
  auto it = std::find_if(list->begin(), list->end(), [&](const pd::WindowEntry& e) { return e.number == frame; });
  ASSERT_NE(it, list->end());
  EXPECT_EQ(it->ownerPID, 4747);

  XSetInputFocus(d, inner, RevertToParent, CurrentTime);
  XSync(d, False);
  auto front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->pid, 4747);
}

}  // namespace
