// Accessibility observers over AT-SPI: which notification each bus event stands for, and
// delivery from a real GTK window under Xvfb with a session bus of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/xvfb.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/atspi/atspi_observers.hpp"
#include "platform/desktop/run_loop.hpp"

extern char** environ;

namespace pd = platform::desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(AtspiObserverNames, EachEventStandsForTheNotificationsTheRecorderSubscribes) {
  struct Case {
    const char* type;
    int detail1;
    const char* role;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"object:state-changed:focused", 1, "", {"AXFocusedUIElementChanged"}},
      {"object:state-changed:focused", 0, "", {}},
      {"object:state-changed:defunct", 1, "", {"AXUIElementDestroyed"}},
      {"object:text-changed:insert", 0, "", {"AXValueChanged"}},
      {"object:text-changed:delete", 0, "", {"AXValueChanged"}},
      {"object:text-selection-changed", 0, "", {"AXSelectedTextChanged"}},
      {"object:selection-changed", 0, "list box", {"AXSelectedChildrenChanged"}},
      {"object:selection-changed", 0, "tree table", {"AXSelectedRowsChanged"}},
      {"object:value-changed", 0, "", {"AXValueChanged"}},
      {"object:property-change:accessible-value", 0, "", {"AXValueChanged"}},
      {"object:property-change:accessible-name", 0, "", {"AXTitleChanged"}},
      {"object:children-changed:add", 3, "", {"AXLayoutChanged"}},
      {"object:bounds-changed", 0, "push button", {}},
      {"object:bounds-changed", 0, "frame", {"AXLayoutChanged", "AXWindowMoved", "AXWindowResized"}},
      {"window:activate", 0, "", {"AXFocusedWindowChanged", "AXApplicationActivated"}},
      {"window:deactivate", 0, "", {"AXApplicationDeactivated"}},
      {"window:create", 0, "", {"AXWindowCreated"}},
      {"document:load-complete", 0, "", {"AXLayoutComplete"}},
      {"object:text-caret-moved", 2, "", {}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(pd::AtspiObservers::notificationsFor(c.type, c.detail1, c.role), c.names) << c.type << " " << c.role;
    for (auto& n : c.names) EXPECT_TRUE(pd::AtspiObservers::isSupported(n)) << n;
  }
  // Every name some event stands for is listened for, and names none stands for are refused.
  for (auto& type : pd::AtspiObservers::eventTypes()) {
    bool known = false;
    for (auto& c : cases) known = known || std::string(c.type).rfind(type, 0) == 0;
    EXPECT_TRUE(known) << type;
  }
  EXPECT_FALSE(pd::AtspiObservers::isSupported("AXApplicationHidden"));
  EXPECT_FALSE(pd::AtspiObservers::isSupported("AXMenuOpened"));
}

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
};

Child spawn(const std::vector<std::string>& argv) {
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  if (posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  c.out = out[0];
  c.in = in[1];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  return c;
}

std::string readLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line += c;
    } else {
      std::this_thread::sleep_for(10ms);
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
  if (c.in >= 0) close(c.in);
  c = {};
}

// What reached the callback, on which thread.
struct Heard {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, pd::AXElementRef>> notes;
  bool offLoop = false;
};
Heard heard;
pd::RunLoop* loop = nullptr;

void onNote(const pd::AXObserverRef&, const pd::AXElementRef& element, const std::string& name) {
  std::lock_guard<std::mutex> l(heard.m);
  if (pd::RunLoop::current() != loop) heard.offLoop = true;
  heard.notes.emplace_back(name, element);
  heard.cv.notify_all();
}

class AtspiObserversLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (!base::testing::on_path("Xvfb") || !base::testing::on_path("dbus-daemon")) {
      skip = "Xvfb or dbus-daemon is not installed";
      return;
    }
    if (std::system((python + " -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")' >/dev/null 2>&1").c_str()) != 0) {
      skip = "python3-gi with GTK 3 is not installed";
      return;
    }
    // The accessibility bus puts its socket in the runtime folder: one of our own keeps
    // tests running side by side off each other's bus.
    char runtime[] = "/tmp/atspi-observers-run-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 1);
    bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    std::string address = readLine(bus.out, 5s);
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
    setenv("GSETTINGS_BACKEND", "memory", 1);
    app = spawn({python, std::string(VEXA_TEST_DIR) + "/atspi_events_probe.py"});
    if (readLine(app.out, 15s) != "ready") {
      skip = "the GTK window did not come up";
      return;
    }
    backend = pd::AtspiAccessibility::connect();
    if (!backend) {
      skip = "no accessibility bus";
      return;
    }
    // The toolkit joins the bus a moment after its window maps.
    for (int i = 0; i < 100 && !windowOf(backend->application(app.pid)); ++i) std::this_thread::sleep_for(100ms);
    if (!windowOf(backend->application(app.pid))) {
      skip = "the GTK window never showed on the accessibility bus";
      return;
    }
    loop = new pd::RunLoop();
    std::thread([] { loop->run(); }).detach();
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
    std::lock_guard<std::mutex> l(heard.m);
    heard.notes.clear();
  }

  static pd::AXElementRef windowOf(const pd::AXElementRef& application) {
    std::optional<pd::AXValue> windows;
    if (backend->copyAttribute(application, "AXWindows", windows) != pd::axerr::success) return {};
    auto* list = windows->get<pd::AXArray>();
    if (!list || list->empty()) return {};
    auto* w = list->front().get<pd::AXElementRef>();
    return w ? *w : pd::AXElementRef();
  }

  static void send(const std::string& command) {
    std::string line = command + "\n";
    ASSERT_EQ(write(app.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_EQ(readLine(app.out, 5s), "done");
  }

  // Waits for a notification of that name; the element it came with.
  static std::optional<pd::AXElementRef> await(const std::string& name, std::chrono::milliseconds limit = 3s) {
    std::unique_lock<std::mutex> l(heard.m);
    std::optional<pd::AXElementRef> found;
    heard.cv.wait_for(l, limit, [&] {
      for (auto& [n, e] : heard.notes)
        if (n == name) found = e;
      return found.has_value();
    });
    return found;
  }

  static std::string read(const pd::AXElementRef& e, const std::string& attribute) {
    std::optional<pd::AXValue> v;
    if (backend->copyAttribute(e, attribute, v) != pd::axerr::success || !v) return {};
    auto* s = v->get<std::string>();
    return s ? *s : std::string();
  }

  static std::shared_ptr<pd::AtspiObservers> observers() {
    auto b = backend;
    return std::make_shared<pd::AtspiObservers>([b] { return b; });
  }

  static inline Child bus, app;
  static inline base::testing::Xvfb* xvfb = nullptr;
  static inline std::string skip;
  static inline std::shared_ptr<pd::AtspiAccessibility> backend;
};

TEST_F(AtspiObserversLive, ApplicationRegistrationsHearFocusSelectionValueAndRowsOnTheRunLoop) {
  auto backendObservers = observers();
  pd::AXObserverRef observer;
  ASSERT_EQ(backendObservers->createObserver(app.pid, &onNote, observer), pd::axerr::success);
  backendObservers->schedule(observer, *loop);
  auto application = backend->application(app.pid);
  for (auto name : {"AXFocusedUIElementChanged", "AXSelectedTextChanged", "AXValueChanged", "AXSelectedChildrenChanged"})
    ASSERT_EQ(backendObservers->addNotification(observer, application, name), pd::axerr::success) << name;

  send("focus");
  auto focused = await("AXFocusedUIElementChanged");
  ASSERT_TRUE(focused) << "no focus notification";
  EXPECT_EQ(read(*focused, "AXRole"), "AXTextField");

  send("select");
  auto selected = await("AXSelectedTextChanged");
  ASSERT_TRUE(selected) << "no selection notification";
  // The notified element answers what the selection reader asks.
  EXPECT_EQ(read(*selected, "AXSelectedText"), "ell");
  std::optional<pd::AXValue> range;
  ASSERT_EQ(backend->copyAttribute(*selected, "AXSelectedTextRange", range), pd::axerr::success);
  EXPECT_EQ(*range->get<pd::AXRange>(), (pd::AXRange{1, 3}));

  send("text héllo wörld");
  auto changed = await("AXValueChanged");
  ASSERT_TRUE(changed) << "no value notification";
  EXPECT_EQ(read(*changed, "AXValue"), "héllo wörld");

  send("row");
  auto list = await("AXSelectedChildrenChanged");
  ASSERT_TRUE(list) << "no selected-children notification";
  std::optional<pd::AXValue> children;
  ASSERT_EQ(backend->copyAttribute(*list, "AXSelectedChildren", children), pd::axerr::success);
  EXPECT_EQ(children->get<pd::AXArray>()->size(), 1u);

  std::lock_guard<std::mutex> l(heard.m);
  EXPECT_FALSE(heard.offLoop) << "a notification was delivered off the run loop it is scheduled on";
  backendObservers->unschedule(observer, *loop);
}

TEST_F(AtspiObserversLive, ElementRegistrationsHearOnlyTheirElementAndStopWhenRemoved) {
  auto backendObservers = observers();
  pd::AXObserverRef observer;
  ASSERT_EQ(backendObservers->createObserver(app.pid, &onNote, observer), pd::axerr::success);
  backendObservers->schedule(observer, *loop);
  auto window = windowOf(backend->application(app.pid));
  ASSERT_TRUE(window);
  ASSERT_EQ(backendObservers->addNotification(observer, window, "AXTitleChanged"), pd::axerr::success);
  ASSERT_EQ(backendObservers->addNotification(observer, window, "AXValueChanged"), pd::axerr::success);

  send("title Renamed");
  auto renamed = await("AXTitleChanged");
  ASSERT_TRUE(renamed) << "no title notification";
  EXPECT_EQ(*renamed, window);
  // The entry's text is not the window's own value: a window registration does not hear it.
  send("text other");
  EXPECT_FALSE(await("AXValueChanged", 500ms));

  ASSERT_EQ(backendObservers->removeNotification(observer, window, "AXTitleChanged"), pd::axerr::success);
  {
    std::lock_guard<std::mutex> l(heard.m);
    heard.notes.clear();
  }
  send("title Again");
  EXPECT_FALSE(await("AXTitleChanged", 500ms)) << "a removed registration still delivers";
  backendObservers->unschedule(observer, *loop);
}

TEST_F(AtspiObserversLive, RegistrationsAnswerTheInterfaceErrors) {
  auto backendObservers = observers();
  pd::AXObserverRef observer;
  EXPECT_EQ(backendObservers->createObserver(0, &onNote, observer), pd::axerr::illegalArgument);
  ASSERT_EQ(backendObservers->createObserver(app.pid, &onNote, observer), pd::axerr::success);
  auto application = backend->application(app.pid);
  EXPECT_EQ(backendObservers->addNotification(observer, application, "AXApplicationHidden"),
            pd::axerr::notificationUnsupported);
  EXPECT_EQ(backendObservers->addNotification(observer, application, "AXValueChanged"), pd::axerr::success);
  EXPECT_EQ(backendObservers->addNotification(observer, application, "AXValueChanged"),
            pd::axerr::notificationAlreadyRegistered);
  EXPECT_EQ(backendObservers->removeNotification(observer, application, "AXTitleChanged"),
            pd::axerr::notificationNotRegistered);
  // A process the bus does not know (yet) is worth asking again.
  EXPECT_EQ(backendObservers->addNotification(observer, backend->application(getpid()), "AXValueChanged"),
            pd::axerr::cannotComplete);
  // So is everything before the bus answers.
  pd::AtspiObservers early([] { return std::shared_ptr<pd::AtspiAccessibility>(); });
  pd::AXObserverRef waiting;
  ASSERT_EQ(early.createObserver(app.pid, &onNote, waiting), pd::axerr::success);
  EXPECT_EQ(early.addNotification(waiting, application, "AXValueChanged"), pd::axerr::cannotComplete);
}

}  // namespace
