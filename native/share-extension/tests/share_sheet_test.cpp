// The share sheet: its layout in the overlay's model, and drawn on a real X server.
#include "share-extension/share_sheet.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/testing/xvfb.hpp"
#include "platform/desktop/x11/x11_screen_capture.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/controls.hpp"
#include "platform/overlay/ui.hpp"

namespace {

namespace ov = platform::overlay;

void keep(const ov::Bitmap& picture, const char* name) {
  if (const char* dir = std::getenv("VEXA_BINARY_DIR")) {
    std::filesystem::create_directories(std::filesystem::path(dir) / "test-output");
    (void)picture.writePng(std::filesystem::path(dir) / "test-output" / name);
  }
}

TEST(ShareSheet, SpinnerAndLabelSitInTheContainerAsLaidOut) {
  ov::HeadlessUi& ui = ov::Ui::useHeadless();
  ui.setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}});
  auto window = share::showShareSheet(share::ShareView{});
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(ui.findWindow(share::kSheetWindow), window);
  // Centred in the visible frame.
  EXPECT_EQ(window->frame(), (ov::Rect{580, 406, 280, 64}));

  auto spinner = std::dynamic_pointer_cast<ov::ProgressIndicator>(ui.findView(share::kSheetSpinner));
  auto label = std::dynamic_pointer_cast<ov::Label>(ui.findView(share::kSheetLabel));
  ASSERT_TRUE(spinner && label);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->frame(), (ov::Rect{16, 24, 16, 16}));
  EXPECT_EQ(label->stringValue(), "Sending to Vexa\xE2\x80\xA6");
  EXPECT_TRUE(label->truncatesTail());
  EXPECT_EQ(label->font(), ov::Font::system(13));
  const ov::Rect l = label->frame();
  EXPECT_EQ(l.x, 16 + 16 + 8);
  EXPECT_DOUBLE_EQ(l.y + l.height / 2, 32) << "vertically centred";
  EXPECT_LE(l.x + l.width, 280 - 16);
  EXPECT_GT(l.width, 60);

  // A long label is cut at the trailing margin.
  share::ShareView longer;
  longer.label = std::string(200, 'W');
  auto second = share::showShareSheet(longer);
  auto cut = std::dynamic_pointer_cast<ov::Label>(second->contentView()->findView(share::kSheetLabel));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->frame().x + cut->frame().width, 280 - 16);

  ov::Bitmap picture = ui.render(*window, 2);
  keep(picture, "share_sheet.png");
  ASSERT_EQ(picture.width, 560u);
  ASSERT_EQ(picture.height, 128u);
  // Ink of the label's text, left of the container's middle and clear of the edges.
  int inked = 0;
  for (std::uint32_t x = 90; x < 400; ++x)
    if (picture.pixel(x, 64).r < 0.4) ++inked;
  EXPECT_GT(inked, 10);
  EXPECT_GT(picture.pixel(540, 64).r, 0.85) << "nothing drawn at the trailing edge";
}

TEST(ShareSheet, ShownOnARealXServer) {
  if (!base::testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  base::testing::Xvfb server("640x480x24");
  ASSERT_TRUE(server.start());
  setenv("DISPLAY", server.display().c_str(), 1);
  ov::Ui* ui = ov::Ui::useDisplay();
  ASSERT_NE(ui, nullptr);
  auto window = share::showShareSheet(share::ShareView{});
  ASSERT_GT(window->windowNumber(), 0);
  platform::mainloop::runFor(std::chrono::milliseconds(150));
  auto shot = platform::desktop::x11::captureScreen(0, {0, 0, 640, 480});
  ASSERT_TRUE(shot.ok()) << shot.error();
  ov::Bitmap png{shot->width, shot->height};
  for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
    png.rgba[i] = shot->bytes[i + 2], png.rgba[i + 1] = shot->bytes[i + 1], png.rgba[i + 2] = shot->bytes[i];
    png.rgba[i + 3] = 255;
  }
  keep(png, "share_sheet_x11.png");
  auto at = [&](int x, int y) { return shot->bytes[(std::size_t(y) * shot->width + x) * 4 + 2]; };  // red
  // The sheet: 280 x 64 in the middle of the screen (x 180..460, y 208..272 from the top).
  EXPECT_EQ(at(200, 215), 236) << "the sheet's background";
  EXPECT_EQ(at(179, 240), 0) << "the root beside it";
  int inked = 0;
  for (int x = 220; x < 420; ++x)
    if (at(x, 240) < 100) ++inked;
  EXPECT_GT(inked, 5) << "the label's text";
}

}  // namespace
