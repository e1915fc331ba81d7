// The HUD on a real X server: a bar of HUD views drawn by the X11 backend, read back
// from the screen, and clicked with the pointer.
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MacCapture/hud_views.hpp"
#include "MacCapture/recording_hud_style.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/desktop/x11/tests/screenshot.hpp"
#include "platform/desktop/x11/x11_screen_capture.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/ui.hpp"

namespace {

namespace ov = platform::overlay;
namespace x11 = platform::desktop::x11;
using S = rr::RecordingHUDStyle;

using base::testing::run;

bool have(const char* program) { return base::testing::on_path(program); }

using x11::testing::Rgb;
using x11::testing::pixelAt;

bool near(Rgb a, Rgb b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Each test draws on a server of its own; the overlay goes back to headless after it.
class HUDX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    ASSERT_TRUE(server.start());
    setenv("DISPLAY", server.display().c_str(), 1);
    ui = ov::Ui::useDisplay();
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override { ov::Ui::useHeadless(); }

  base::testing::Xvfb server{"640x480x24"};
  ov::Ui* ui = nullptr;
};

TEST_F(HUDX11Test, BarIsDrawnWhereItIsAndTakesClicks) {
  ASSERT_FALSE(ui->isHeadless());
  ASSERT_EQ(ui->screens().size(), 1u);
  EXPECT_EQ(ui->screens()[0].frame, (ov::Rect{0, 0, 640, 480}));

  // A bar like the recording controls: 200 x 36 at the bottom centre, 32 points up.
  auto panel = rr::HUDPanel::make({220, 32, 200, 36}, ov::style::nonactivatingPanel);
  panel->setIdentifier("recording-controls");
  panel->setOpaque(false);
  panel->setBackgroundColor(ov::Color::clear());
  panel->setLevel(ov::level::popUpMenu);
  panel->setAppearance(ov::Appearance::light());
  auto surface = rr::HUDSurfaceView::make(S::surface(), {0, 0, 200, 36});
  surface->layer()->setCornerRadius(12);
  surface->layer()->setMasksToBounds(true);
  auto grip = rr::HUDDragHandle::make();
  grip->setFrame({4, 4, 24, 28});
  auto dot = rr::HUDSurfaceView::make(S::danger(), {32, 15, 6, 6});
  dot->layer()->setCornerRadius(3);
  auto readout = rr::HUDReadout::make("00:42");
  readout->setFont(ov::Font::monospacedDigitSystem(12, ov::FontWeight::medium));
  readout->setTextColor(S::label());
  readout->setFrame({44, 10, 44, 16});
  auto pause = rr::HUDButton::make(rr::RecordingHUDIcon::pause, "", "Pause recording", false, nullptr);
  pause->setFrame({92, 4, 28, 28});
  auto discard = rr::HUDButton::make(rr::RecordingHUDIcon::discard, "", "Discard recording", false, nullptr);
  discard->setFrame({120, 4, 28, 28});
  int stops = 0;
  auto done = rr::HUDButton::make(std::nullopt, "Done", "Stop recording", true, [&] { ++stops; });
  done->setIdentifier("recording-stop");
  done->setFrame({146, 5, 48, 26});
  for (auto v : std::vector<std::shared_ptr<ov::View>>{grip, dot, readout, pause, discard, done}) surface->addSubview(v);
  panel->setContentView(surface);
  panel->orderFrontRegardless();
  ASSERT_GT(panel->windowNumber(), 0);
  // A glow-like strip along the left edge: a gradient fading out towards the middle.
  auto strip = ov::Window::make({0, 0, 36, 480});
  strip->setOpaque(false);
  strip->setBackgroundColor(ov::Color::clear());
  strip->setIgnoresMouseEvents(true);
  ov::Rgba blue = S::brandBlue().resolve();
  strip->contentView()->layer()->setGradient(
      ov::Gradient{{blue.withAlpha(0.55), blue.withAlpha(0.23), blue.withAlpha(0.06), blue.withAlpha(0)},
                   {0, 0.22, 0.55, 1}, {0, 0.5}, {1, 0.5}});
  strip->orderFrontRegardless();
  platform::mainloop::runFor(std::chrono::milliseconds(150));

  // X rows count from the top: the bar spans x 220..420, y 480-68..480-32 = 412..448.
  auto shot = x11::captureScreen(0, {0, 0, 640, 480});
  ASSERT_TRUE(shot.ok()) << shot.error();
  x11::testing::keepScreenshot(*shot, "hud_x11_screen.png");
  EXPECT_TRUE(near(pixelAt(*shot, 320, 430), {255, 255, 255})) << "white surface inside the bar";
  EXPECT_TRUE(near(pixelAt(*shot, 320, 413), {255, 255, 255}));
  EXPECT_TRUE(near(pixelAt(*shot, 220 + 35, 480 - 32 - 18), {255, 56, 73}, 20)) << "the red dot";
  EXPECT_TRUE(near(pixelAt(*shot, 219, 430), {0, 0, 0})) << "left of the bar: the root";
  EXPECT_TRUE(near(pixelAt(*shot, 320, 450), {0, 0, 0})) << "below the bar";
  EXPECT_TRUE(near(pixelAt(*shot, 220, 412), {0, 0, 0})) << "rounded corner cut out";
  // The done button's faint fill is darker than the surface, its title darker still.
  Rgb doneFill = pixelAt(*shot, 220 + 156, 480 - 32 - 8);
  EXPECT_LT(doneFill.r, 255);
  EXPECT_GT(doneFill.r, 235);
  bool inked = false;
  for (int x = 220 + 150; x < 220 + 190; ++x) {
    if (pixelAt(*shot, x, 430).r < 120) inked = true;
  }
  EXPECT_TRUE(inked) << "the title \"Done\" is drawn";
  // Without a compositor the strip shows at full strength where it is not faint, and
  // leaves the rest of the screen alone.
  Rgb edge = pixelAt(*shot, 1, 240);
  EXPECT_TRUE(near(edge, {23, 131, 255}, 30)) << edge.r << "," << edge.g << "," << edge.b;
  EXPECT_TRUE(near(pixelAt(*shot, 34, 240), {0, 0, 0}));

  if (have("xdotool")) {
    // Clicking Done with the pointer runs its handler once, from the main queue's pump.
    EXPECT_EQ(run({"xdotool", "mousemove", std::to_string(220 + 170), "430", "click", "1"}), 0);
    platform::mainloop::runUntil([&] { return stops > 0; }, std::chrono::seconds(3));
    EXPECT_EQ(stops, 1);
    // A window that ignores the mouse lets the click through to what lies below.
    panel->setIgnoresMouseEvents(true);
    platform::mainloop::runFor(std::chrono::milliseconds(60));
    EXPECT_EQ(run({"xdotool", "mousemove", std::to_string(220 + 171), "431", "click", "1"}), 0);
    platform::mainloop::runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(stops, 1);
  }

  panel->orderOut();
  platform::mainloop::runFor(std::chrono::milliseconds(60));
  auto after = x11::captureScreen(0, {0, 0, 640, 480});
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(near(pixelAt(*after, 320, 430), {0, 0, 0})) << "ordered out: gone from the screen";
  panel->close();
  strip->close();
}

TEST_F(HUDX11Test, FadingStripWithoutCompositorShowsFullColourWhereItIsNotFaint) {

  // The glow's strip, brightening from dim to full: dim, only its strong edge is shown;
  // once bright, the columns that came into view carry the strip's colour, not the black
  // an uncovered window is left with.
  auto strip = ov::Window::make({0, 0, 36, 480});
  strip->setOpaque(false);
  strip->setBackgroundColor(ov::Color::clear());
  strip->setIgnoresMouseEvents(true);
  ov::Rgba blue = S::brandBlue().resolve();
  const auto& layer = strip->contentView()->layer();
  layer->setGradient(ov::Gradient{{blue.withAlpha(0.55), blue.withAlpha(0.23), blue.withAlpha(0.06), blue.withAlpha(0)},
                                  {0, 0.22, 0.55, 1}, {0, 0.5}, {1, 0.5}});
  ov::Animation brighten;
  brighten.keyPath = "opacity";
  brighten.from = 0.32;
  brighten.to = 1;
  brighten.duration = 3;
  layer->addAnimation(brighten, "brighten");
  strip->orderFrontRegardless();
  platform::mainloop::runFor(std::chrono::milliseconds(150));
  auto dim = x11::captureScreen(0, {0, 0, 64, 480});
  ASSERT_TRUE(dim.ok()) << dim.error();
  platform::mainloop::runFor(std::chrono::milliseconds(3300));
  auto bright = x11::captureScreen(0, {0, 0, 64, 480});
  ASSERT_TRUE(bright.ok()) << bright.error();
  x11::testing::keepScreenshot(*bright, "hud_x11_fading_strip.png");

  const Rgb full{23, 131, 255};
  struct Case {
    const x11::BgraImage* shot;
    int x;
    bool shown;
  };
  for (const Case& c : {Case{&*dim, 1, true}, Case{&*dim, 12, false}, Case{&*dim, 34, false},
                        Case{&*bright, 1, true}, Case{&*bright, 12, true}, Case{&*bright, 34, false}}) {
    for (int y : {5, 240, 470}) {
      Rgb px = pixelAt(*c.shot, c.x, y);
      EXPECT_TRUE(near(px, c.shown ? full : Rgb{0, 0, 0}, 30))
          << (c.shot == &*dim ? "dim" : "bright") << " at " << c.x << "," << y << ": " << px.r << "," << px.g << ","
          << px.b;
    }
  }
  strip->close();
}

}  // namespace
