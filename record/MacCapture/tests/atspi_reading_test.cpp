// The reading layer over AT-SPI, on a real GTK window under Xvfb with its own session bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MacCapture/ax_reading.hpp"
#include "base/testing/xvfb.hpp"
#include "MacCapture/ax_target_resolver.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"

extern char** environ;

using namespace rr;
namespace pd = platform::desktop;
namespace fs = std::filesystem;

namespace {

bool onPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  if (posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads one line from a child within a time limit.
std::string readLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  auto end = std::chrono::steady_clock::now() + limit;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < end) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line += c;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return line;
}

void stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
  }
  if (c.out >= 0) close(c.out);
  c = {};
}

class MacCaptureAtspiReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (!onPath("Xvfb") || !onPath("dbus-daemon")) {
      skip = "Xvfb or dbus-daemon is not installed";
      return;
    }
    if (std::system((python + " -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")' >/dev/null 2>&1").c_str()) != 0) {
      skip = "python3-gi with GTK 3 is not installed";
      return;
    }
    // The accessibility bus started for this session puts its socket in the runtime
    // folder: one of our own keeps tests running side by side off each other's bus.
    char runtime[] = "/tmp/rr-atspi-run-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 1);
    bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    std::string address = readLine(bus.out, std::chrono::seconds(5));
    if (address.empty()) {
      skip = "no session bus could be started";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    xvfb = new base::testing::Xvfb("1024x768x24");
    if (!xvfb->start()) {
      skip = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "0", 1);
    setenv("GTK_A11Y", "atspi", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    app = spawn({python, std::string(VEXA_TEST_DIR) + "/atspi_probe_app.py"});
    if (readLine(app.out, std::chrono::seconds(15)) != "ready") {
      skip = "the GTK window did not come up on the accessibility bus";
      return;
    }
    backend = pd::AtspiAccessibility::connect();
    if (!backend) skip = "no accessibility bus";
  }
  static void TearDownTestSuite() {
    backend.reset();
    stop(app);
    delete xvfb;
    xvfb = nullptr;
    stop(bus);
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
  }

  static inline Child bus, app;
  static inline base::testing::Xvfb* xvfb = nullptr;
  static inline std::string skip;
  static inline std::shared_ptr<pd::AtspiAccessibility> backend;
};

}  // namespace

TEST_F(MacCaptureAtspiReading, ReadsNamesRolesFramesAndFocus) {
  auto reader = std::make_shared<SystemAXReader>(backend, nullptr);
  int32_t pid = app.pid;
  auto appElement = reader->application(pid);
  auto appRead = reader->read(appElement, {"AXRole", "AXWindows"});
  ASSERT_TRUE(appRead);
  EXPECT_EQ(appRead->text("AXRole"), "AXApplication");
  auto windows = appRead->elements("AXWindows");
  ASSERT_TRUE(windows && windows->size() == 1u);
  auto window = reader->read(windows->front(), {"AXRole", "AXTitle", "AXPosition", "AXSize", "AXChildren"});
  ASSERT_TRUE(window);
  EXPECT_EQ(window->text("AXRole"), "AXWindow");
  EXPECT_EQ(window->text("AXTitle"), "Vexa Probe");
  auto frame = window->frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 300);
  EXPECT_EQ(frame->height, 200);
  EXPECT_EQ(reader->pid(windows->front()), pid);

  auto focusedWindow = reader->focused("AXFocusedWindow", pid);
  ASSERT_TRUE(focusedWindow);
  EXPECT_EQ(*focusedWindow, windows->front());
  auto focused = reader->focused("AXFocusedUIElement", pid);
  ASSERT_TRUE(focused);
  auto f = reader->read(*focused, {"AXRole", "AXValue", "AXWindow"});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->text("AXRole"), "AXTextField");
  EXPECT_EQ(f->text("AXValue"), "hello");
  EXPECT_EQ(f->element("AXWindow"), windows->front());
  AXTargetResolver resolver(reader, getpid());
  auto target = resolver.focused(pid, std::nullopt);
  EXPECT_EQ(target.role, "AXTextField");
}

TEST_F(MacCaptureAtspiReading, FindsTheElementAtAPointAndResolvesItsTarget) {
  auto reader = std::make_shared<SystemAXReader>(backend, nullptr);
  auto appRead = reader->read(reader->application(app.pid), {"AXWindows"});
  ASSERT_TRUE(appRead);
  auto frame = reader->read(appRead->elements("AXWindows")->front(), {"AXPosition", "AXSize"})->frame();
  ASSERT_TRUE(frame);
  Point insideButton{frame->x + 20, frame->y + 10};
  auto hit = reader->element(insideButton, app.pid);
  ASSERT_TRUE(hit);
  auto read = reader->read(*hit, {"AXRole", "AXTitle", "AXWindow"});
  ASSERT_TRUE(read);
  // GTK puts a label inside the button; the resolver climbs to the button either way.
  EXPECT_TRUE(read->text("AXRole") == "AXButton" || read->text("AXRole") == "AXStaticText") << *read->text("AXRole");
  EXPECT_EQ(reader->actions(*hit).empty(), read->text("AXRole") != "AXButton");
  AXTargetResolver resolver(reader, getpid());
  auto target = resolver.resolve(insideButton, std::nullopt, std::nullopt);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->pid, app.pid);
  EXPECT_EQ(target->role, "AXButton");
  EXPECT_EQ(target->title, "Press Me");
  ASSERT_TRUE(target->frame);
  EXPECT_EQ(target->frame->x, frame->x);
  EXPECT_FALSE(target->windowID);  // the bus has no window numbers
}
