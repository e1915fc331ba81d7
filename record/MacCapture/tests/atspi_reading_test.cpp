// The reading layer over AT-SPI, on a real GTK window under Xvfb with its own session bus.
#include <gtest/gtest.h>

#include <string>

#include "MacCapture/ax_reading.hpp"
#include "MacCapture/ax_target_resolver.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/atspi/tests/accessible_desktop.hpp"

using namespace rr;
namespace pd = platform::desktop;

namespace {

class MacCaptureAtspiReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop = new pd::testing::AccessibleDesktop();
    skip = desktop->start(std::string(VEXA_TEST_DIR) + "/atspi_probe_app.py");
    backend = desktop->backend;
    app = desktop->app;
  }
  static void TearDownTestSuite() {
    backend.reset();
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
  }

  static inline pd::testing::AccessibleDesktop* desktop = nullptr;
  static inline base::testing::ChildProcess app;  // for its process id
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
