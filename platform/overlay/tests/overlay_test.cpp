#include <gtest/gtest.h>

#include <cmath>

#include "platform/dispatch.hpp"
#include "platform/overlay/controls.hpp"
#include "platform/overlay/timer.hpp"
#include "platform/overlay/ui.hpp"

namespace ov = platform::overlay;

namespace {

struct Fixture : ::testing::Test {
  ov::HeadlessUi& ui = ov::Ui::useHeadless();
};

using OverlaySmokeTest = Fixture;

TEST_F(OverlaySmokeTest, ButtonInPanelClicksAndDisabledIgnores) {
  auto w = ov::Window::make({100, 100, 200, 40});
  w->setIdentifier("bar");
  auto b = ov::Button::make("Done", {10, 5, 60, 30});
  b->setIdentifier("done");
  int clicks = 0;
  b->setAction([&] { ++clicks; });
  w->contentView()->addSubview(b);
  EXPECT_FALSE(ui.click("done").ok());  // not on screen yet
  w->orderFrontRegardless();
  EXPECT_GT(w->windowNumber(), 0);
  ASSERT_TRUE(ui.click("done").ok());
  EXPECT_EQ(clicks, 1);
  b->setEnabled(false);
  ASSERT_TRUE(ui.click("done").ok());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ui.findWindow("bar"), w);
}

TEST_F(OverlaySmokeTest, RendersBackgroundWhereTheViewIs) {
  auto w = ov::Window::make({0, 0, 40, 20});
  w->setOpaque(false);
  w->setBackgroundColor(ov::Color::clear());
  auto v = ov::View::make({20, 0, 20, 20});  // right half
  v->layer()->setBackgroundColor(ov::Rgba{1, 0, 0, 1});
  w->contentView()->addSubview(v);
  ov::Bitmap b = ui.render(*w, 2);
  ASSERT_EQ(b.width, 80u);
  ASSERT_EQ(b.height, 40u);
  EXPECT_EQ(b.pixel(70, 20), (ov::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(b.pixel(10, 20).a, 0);
}

}  // namespace
