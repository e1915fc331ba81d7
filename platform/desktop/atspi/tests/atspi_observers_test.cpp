// Accessibility observers over AT-SPI: which notification each bus event stands for, and
// delivery from a real GTK window under Xvfb with a session bus of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/atspi/atspi_observers.hpp"
#include "platform/desktop/atspi/tests/accessible_desktop.hpp"
#include "platform/desktop/run_loop.hpp"

namespace pd = platform::desktop;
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
    desktop = new pd::testing::AccessibleDesktop();
    skip = desktop->start(std::string(VEXA_TEST_DIR) + "/atspi_events_probe.py");
    if (!skip.empty()) return;
    backend = desktop->backend;
    app = desktop->app.pid;
    loop = new pd::RunLoop();
    std::thread([] { loop->run(); }).detach();
  }
  static void TearDownTestSuite() {
    backend.reset();
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
    std::lock_guard<std::mutex> l(heard.m);
    heard.notes.clear();
  }

  static void send(const std::string& command) { ASSERT_TRUE(desktop->command(command)) << command; }

  // Waits for a notification of that name; the element it came with.
  // The bound is for a notification that never comes; a busy machine may take seconds.
  static std::optional<pd::AXElementRef> await(const std::string& name, std::chrono::milliseconds limit = 30s) {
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

  static inline pd::testing::AccessibleDesktop* desktop = nullptr;
  static inline int32_t app = 0;
  static inline std::string skip;
  static inline std::shared_ptr<pd::AtspiAccessibility> backend;
};

TEST_F(AtspiObserversLive, ApplicationRegistrationsHearFocusSelectionValueRowsAndWindowsOnTheRunLoop) {
  send("text hello");  // the text the window starts with: another test may have changed it
  auto backendObservers = observers();
  pd::AXObserverRef observer;
  ASSERT_EQ(backendObservers->createObserver(app, &onNote, observer), pd::axerr::success);
  backendObservers->schedule(observer, *loop);
  auto application = backend->application(app);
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

  // A new window, and its activation, which resets what the recorder knows of the window.
  for (auto name : {"AXWindowCreated", "AXFocusedWindowChanged"})
    ASSERT_EQ(backendObservers->addNotification(observer, application, name), pd::axerr::success) << name;
  send("window");
  auto created = await("AXWindowCreated");
  ASSERT_TRUE(created) << "no window notification";
  EXPECT_EQ(read(*created, "AXTitle"), "Second");
  auto active = await("AXFocusedWindowChanged");
  ASSERT_TRUE(active) << "no focused-window notification";
  EXPECT_EQ(read(*active, "AXRole"), "AXWindow");
  EXPECT_EQ(read(*active, "AXTitle"), "Second");

  std::lock_guard<std::mutex> l(heard.m);
  EXPECT_FALSE(heard.offLoop) << "a notification was delivered off the run loop it is scheduled on";
  backendObservers->unschedule(observer, *loop);
}

TEST_F(AtspiObserversLive, ElementRegistrationsHearOnlyTheirElementStopWhenRemovedAndAnswerTheErrors) {
  auto backendObservers = observers();
  pd::AXObserverRef observer;
  ASSERT_EQ(backendObservers->createObserver(app, &onNote, observer), pd::axerr::success);
  backendObservers->schedule(observer, *loop);
  auto window = desktop->window();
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

  // The interface's errors.
  pd::AXObserverRef other;
  EXPECT_EQ(backendObservers->createObserver(0, &onNote, other), pd::axerr::illegalArgument);
  ASSERT_EQ(backendObservers->createObserver(app, &onNote, other), pd::axerr::success);
  auto application = backend->application(app);
  EXPECT_EQ(backendObservers->addNotification(other, application, "AXApplicationHidden"),
            pd::axerr::notificationUnsupported);
  EXPECT_EQ(backendObservers->addNotification(other, application, "AXValueChanged"), pd::axerr::success);
  EXPECT_EQ(backendObservers->addNotification(other, application, "AXValueChanged"),
            pd::axerr::notificationAlreadyRegistered);
  EXPECT_EQ(backendObservers->removeNotification(other, application, "AXTitleChanged"),
            pd::axerr::notificationNotRegistered);
  // A process the bus does not know (yet) is worth asking again.
  EXPECT_EQ(backendObservers->addNotification(other, backend->application(getpid()), "AXValueChanged"),
            pd::axerr::cannotComplete);
  // So is everything before the bus answers.
  pd::AtspiObservers early([] { return std::shared_ptr<pd::AtspiAccessibility>(); });
  pd::AXObserverRef waiting;
  ASSERT_EQ(early.createObserver(app, &onNote, waiting), pd::axerr::success);
  EXPECT_EQ(early.addNotification(waiting, application, "AXValueChanged"), pd::axerr::cannotComplete);
}

}  // namespace
