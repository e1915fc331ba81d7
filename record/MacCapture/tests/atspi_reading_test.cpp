// The reading layer over AT-SPI, on a real GTK window under Xvfb with its own session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "MacCapture/ax_input_target_sampler.hpp"
#include "MacCapture/ax_reading.hpp"
#include "MacCapture/ax_target_resolver.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "base/time.hpp"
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

// A GTK file chooser dialog is a window of its application, known as the open or save
// panel it is, and the input target sampler serves its focused field to a Return key.
TEST_F(MacCaptureAtspiReading, FileChoosersAreOpenAndSavePanelsTheSamplerServes) {
  auto reader = std::make_shared<SystemAXReader>(backend, nullptr);
  const int32_t pid = app.pid;
  for (const char* kind : {"open", "save"}) {
    ASSERT_TRUE(desktop->command(std::string("chooser ") + kind)) << kind;
    std::optional<AXElement> dialog;
    std::optional<AXAttributes> read;
    for (int i = 0; i < 50 && !(read && read->text("AXTitle") == "Pick a file"); ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      dialog = reader->focused("AXFocusedWindow", pid);
      read = dialog ? reader->read(*dialog, {"AXRole", "AXIdentifier", "AXTitle"}) : std::nullopt;
    }
    ASSERT_TRUE(read) << kind;
    EXPECT_EQ(read->text("AXTitle"), "Pick a file") << kind;
    EXPECT_EQ(read->text("AXRole"), "AXWindow") << kind;
    EXPECT_EQ(read->text("AXIdentifier"), std::string(kind) + "-panel") << kind;
    auto windows = reader->read(reader->application(pid), {"AXWindows"})->elements("AXWindows");
    ASSERT_TRUE(windows) << kind;
    EXPECT_EQ(windows->size(), 2u) << kind;  // the probe's window and the dialog, not the widget inside it
    auto focused = reader->focused("AXFocusedUIElement", pid);
    ASSERT_TRUE(focused) << kind;
    EXPECT_EQ(reader->read(*focused, {"AXWindow"})->element("AXWindow"), *dialog) << kind;

    if (std::string(kind) == "save") {
      AXInputTargetSampler::Options o;
      o.reader = reader;
      o.recorderPID = getpid();
      o.frontmostPID = [pid]() -> std::optional<int32_t> { return pid; };
      o.eligiblePID = [pid](int32_t p) { return p == pid; };
      auto sampler = AXInputTargetSampler::make(o);
      sampler->start();
      RecordedEvent enter;
      enter.kind = EventKind::keyDown;
      enter.key = "return|";
      TargetIdentity t;
      t.pid = pid;
      enter.target = t;
      std::optional<TargetIdentity> sampled;
      for (int i = 0; i < 100 && !sampled; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        enter.timestampMs = base::nowMs();
        sampled = sampler->target(enter);
      }
      sampler->stop();
      ASSERT_TRUE(sampled);
      EXPECT_EQ(sampled->role, "AXTextField");
      EXPECT_EQ(sampled->pid, pid);
    }
  }
  ASSERT_TRUE(desktop->command("close"));
}
