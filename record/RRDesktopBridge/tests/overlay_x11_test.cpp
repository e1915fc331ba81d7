// The recording bar on a real X server: a recording started through the runtime with the
// Linux environment shows the bar and the glow on our own Xvfb screen (the picture is kept
// as test-output/recording_overlay_x11.png in the build folder), and pressing its Done
// button with the X pointer stops the recording from the controls.
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MacCapture/recording_hud_style.hpp"
#include "MacCapture/recording_overlay_panel.hpp"
#include "MacCapture/recording_screen_glow.hpp"
#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRDesktopBridge/linux_environment.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/desktop/x11/tests/screenshot.hpp"
#include "platform/desktop/x11/x11_screen_capture.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/image.hpp"
#include "platform/overlay/ui.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ov = platform::overlay;
namespace x11 = platform::desktop::x11;
using namespace rr;

using base::testing::run;

bool have(const char* program) { return base::testing::on_path(program); }

using x11::testing::Rgb;
using x11::testing::pixelAt;
using x11::testing::keepScreenshot;

TEST(RRBridgeOverlayX11, TheBarShowsWhileRecordingAndItsDoneButtonStopsTheRecording) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  ::setenv("VEXA_RR_BROWSER_CAPTURE", "0", 1);
  base::testing::Xvfb server("800x600x24");
  ov::Ui* ui = nullptr;
  for (int attempt = 0; attempt < 3 && !ui; ++attempt) {
    if (attempt) server.stop();
    ASSERT_TRUE(server.start());
    ::setenv("DISPLAY", server.display().c_str(), 1);
    if (LinuxEnvironment::available()) ui = ov::Ui::useDisplay();
  }
  ASSERT_NE(ui, nullptr);

  const base::testing::TempDir dir("rr-overlay-x11-");
  auto env = LinuxEnvironment::make();
  env.log = [](const std::string&) {};
  auto runtime = RecordingRuntime::make(SessionStore(dir / "recordings"), std::move(env));
  // Controls kept after the stop, as the application asks for when it submits.
  auto started = runtime->handle(RRRecordCommand::start, std::nullopt, false, true);
  ASSERT_TRUE(started.ok) << started.error.value_or("");
  auto& panel = RecordingOverlayPanel::shared();
  ASSERT_TRUE(panel.window());
  EXPECT_EQ(RecordingScreenGlow::windowIDs().values().size(), 4u);

  // Long enough for the time to move on screen.
  platform::mainloop::runFor(std::chrono::milliseconds(1300));
  auto shot = x11::captureScreen(0, {0, 0, 800, 600});
  ASSERT_TRUE(shot.ok()) << shot.error();
  keepScreenshot(*shot, "recording_overlay_x11.png");

  // X rows count from the top. Inside the bar: its white surface; at the screen's edges:
  // the glow's blue over the black root; in the middle of the screen: the root.
  const ov::Rect bar = panel.window()->frame();
  const int top = 600 - int(bar.maxY());
  const Rgb inside = pixelAt(*shot, int(bar.x) + 40, top + 3);
  EXPECT_GT(inside.r, 230) << "bar surface";
  EXPECT_GT(inside.g, 230);
  // The glow breathes between 0.32 and full opacity: blue at any moment of it.
  const Rgb edge = pixelAt(*shot, 400, 1);
  EXPECT_GT(edge.b, 30) << "glow at the top edge";
  EXPECT_GT(edge.b, edge.r + 20);
  const Rgb middle = pixelAt(*shot, 400, 300);
  EXPECT_LT(middle.b, 10) << "no glow in the middle";
  EXPECT_NE(panel.readout()->stringValue(), "00:00");

  // Done, pressed with the X pointer: the runtime stops from the controls and the bar
  // stays, submitting, without the glow.
  const ov::Rect done = panel.doneButton()->frameInWindow();
  const int dx = int(bar.x + done.midX()), dy = 600 - int(bar.y + done.midY());
  ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(dx), std::to_string(dy), "click", "1"}), 0);
  ASSERT_TRUE(platform::mainloop::runUntil([&] { return !runtime->isRecording(); }, std::chrono::seconds(10)));
  auto meta = runtime->service().meta();
  ASSERT_TRUE(meta && meta->endReason);
  EXPECT_EQ(*meta->endReason, RecordingEndReason::controlsStopped);
  ASSERT_TRUE(panel.window());
  EXPECT_TRUE(panel.isSubmitting());
  EXPECT_TRUE(RecordingScreenGlow::windowIDs().values().empty());
  platform::mainloop::runFor(std::chrono::milliseconds(200));
  auto submitting = x11::captureScreen(0, {0, 0, 800, 600});
  ASSERT_TRUE(submitting.ok());
  keepScreenshot(*submitting, "recording_overlay_submitting_x11.png");
  EXPECT_GT(pixelAt(*submitting, int(bar.x) + 40, top + 3).r, 230) << "the bar stays";
  EXPECT_LT(pixelAt(*submitting, 400, 1).b, 10) << "the glow is gone";

  // A failed send shows its words alone on the bar's own surface: nothing dark above them.
  panel.showFailure(RecordingFailurePresentation::submission, [] {});
  platform::mainloop::runFor(std::chrono::milliseconds(200));
  auto failed = x11::captureScreen(0, {0, 0, 800, 600});
  ASSERT_TRUE(failed.ok());
  keepScreenshot(*failed, "recording_overlay_send_failed_x11.png");
  {
    const ov::Rect f = panel.window()->frame();
    const int barTop = 600 - int(f.maxY());
    int dark = 0;
    for (int y = barTop + 14; y >= barTop - 30; --y)
      for (int x = int(f.x) + 20; x < int(f.maxX()) - 20; x += 4)
        if (y >= 0 && pixelAt(*failed, x, y).r < 60 && pixelAt(*failed, x, y).r > 5) ++dark;
    EXPECT_EQ(dark, 0) << "a dark strip above \"Send failed\"";
  }

  // The press on the recorder's own bar is not part of the recording.
  int lines = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "recordings")) {
    if (entry.path().filename() != "events.jsonl") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line); ++lines)
      EXPECT_EQ(line.find("mouse.click"), std::string::npos) << line;
  }
  EXPECT_GE(lines, 2) << "session start and end";

  EXPECT_TRUE(runtime->finishStopPresentation(meta->id).ok);
  EXPECT_FALSE(panel.window());
  runtime->shutdown();
  platform::mainloop::runFor(std::chrono::milliseconds(100));
  auto after = x11::captureScreen(0, {0, 0, 800, 600});
  ASSERT_TRUE(after.ok());
  const Rgb gone = pixelAt(*after, int(bar.x) + 40, top + 3);
  EXPECT_LT(gone.r, 10) << "the bar left the screen";
  EXPECT_LT(pixelAt(*after, 400, 1).b, 10) << "the glow left the screen";
  ov::Ui::useHeadless();
}

}  // namespace
