// The screen glow and the submitting label on the headless overlay backend: strips per
// distinct screen, the window registry, breathing and reduce motion; the label's three
// presentations and its truncated glyph mask.
#include "MacCapture/recording_screen_glow.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MacCapture/ax_reading.hpp"
#include "MacCapture/recording_coordinator.hpp"
#include "MacCapture/application_context.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "base/testing/temp_dir.hpp"
#include "MacCapture/recording_hud_style.hpp"
#include "MacCapture/recording_submitting_label.hpp"
#include "desktop_fixture.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/text.hpp"
#include "platform/overlay/ui.hpp"

namespace {

using namespace rr;
namespace ov = platform::overlay;

ov::Screen screen(ov::Rect frame, double scale = 2) { return {frame, frame, scale}; }

TEST(MacCaptureGlowStrips, FourStripsPerDistinctScreen) {
  struct Case {
    const char* name;
    std::vector<ov::Screen> screens;
    std::size_t strips;
    double thickness;
  };
  const std::vector<Case> cases = {
      {"one", {screen({0, 0, 1440, 900})}, 4, 36},
      {"mirrored", {screen({0, 0, 1440, 900}), screen({0, 0, 1440, 900}, 1)}, 4, 36},
      {"side by side", {screen({0, 0, 1440, 900}), screen({1440, 0, 1440, 900})}, 8, 36},
      {"60 tall", {screen({0, 0, 800, 60})}, 4, 30},
      {"72 square", {screen({0, 0, 72, 72})}, 4, 36},
      {"zero sized", {screen({0, 0, 0, 900}), screen({0, 0, 800, -1})}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto strips = RecordingScreenGlow::strips(c.screens);
    ASSERT_EQ(strips.size(), c.strips) << c.name;
    if (strips.empty()) continue;
    const ov::Rect f = c.screens.front().frame;
    const double t = c.thickness;
    EXPECT_EQ(strips[0].frame, (ov::Rect{f.x, f.y, t, f.height})) << c.name;
    EXPECT_EQ(strips[1].frame, (ov::Rect{f.maxX() - t, f.y, t, f.height})) << c.name;
    EXPECT_EQ(strips[2].frame, (ov::Rect{f.x, f.y, f.width, t})) << c.name;
    EXPECT_EQ(strips[3].frame, (ov::Rect{f.x, f.maxY() - t, f.width, t})) << c.name;
  }
  // Each gradient starts at its screen's edge.
  const auto s = RecordingScreenGlow::strips({screen({0, 0, 100, 100})});
  const std::vector<std::pair<ov::Point, ov::Point>> ends = {
      {{0, 0.5}, {1, 0.5}}, {{1, 0.5}, {0, 0.5}}, {{0.5, 0}, {0.5, 1}}, {{0.5, 1}, {0.5, 0}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s[i].start, ends[i].first);
    EXPECT_EQ(s[i].end, ends[i].second);
  }
}

// An opaque window of the window list, in the normal layer.
platform::desktop::WindowEntry listedWindow(int32_t pid, uint32_t number, platform::desktop::Rect bounds) {
  platform::desktop::WindowEntry w;
  w.ownerPID = pid;
  w.number = number;
  w.layer = 0;
  w.alpha = 1;
  w.bounds = bounds;
  return w;
}

class MacCaptureScreenGlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = &ov::Ui::useHeadless();
    ui_->setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}});
    glow_ = RecordingScreenGlow::make();
  }
  void TearDown() override { glow_->hide(); }

  std::set<std::uint32_t> ids() const {
    std::set<std::uint32_t> out;
    for (const auto& p : glow_->panels()) out.insert(p.id);
    return out;
  }
  bool breathing() const {
    for (const auto& p : glow_->panels()) {
      if (!p.panel->contentView()->layer()->animation(RecordingScreenGlow::kBreatheKey)) return false;
    }
    return !glow_->panels().empty();
  }

  ov::HeadlessUi* ui_ = nullptr;
  std::shared_ptr<RecordingScreenGlow> glow_;
};

TEST_F(MacCaptureScreenGlow, ShowRegistersOneSetOfPanelsAndHideRemovesThem) {
  glow_->show();
  glow_->show();
  ASSERT_EQ(glow_->panels().size(), 4u);
  EXPECT_EQ(RecordingScreenGlow::windowIDs().values(), ids());
  EXPECT_EQ(&RecordingScreenGlow::windowIDs(), &ScreenGlowWindowIDs::shared());
  for (const auto& p : glow_->panels()) {
    const auto& w = *p.panel;
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.identifier(), "recording-screen-glow");
    EXPECT_TRUE(w.ignoresMouseEvents());
    EXPECT_FALSE(w.canBecomeKey());
    EXPECT_FALSE(w.canBecomeMain());
    EXPECT_EQ(w.level(), ov::level::status);
    EXPECT_EQ(w.collectionBehavior(), 337u);
    EXPECT_FALSE(w.isAccessibilityElement());
    const auto& g = w.contentView()->layer()->gradient();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->locations, (std::vector<double>{0, 0.22, 0.55, 1}));
    EXPECT_DOUBLE_EQ(g->colors.front().a, 0.55);
    EXPECT_EQ(g->colors.front().withAlpha(1), RecordingHUDStyle::brandBlue().resolve());
  }
  // The top strip lies over the menu bar, exactly where it was put.
  EXPECT_EQ(glow_->panels()[3].panel->frame(), (ov::Rect{0, 864, 1440, 36}));
  // Glow panels never take the pointer.
  EXPECT_FALSE(ui_->windowAt({10, 450}));
  EXPECT_TRUE(breathing());
  const auto* breathe = glow_->panels()[0].panel->contentView()->layer()->animation(RecordingScreenGlow::kBreatheKey);
  EXPECT_EQ(breathe->keyPath, "opacity");
  EXPECT_DOUBLE_EQ(breathe->from, 0.32);
  EXPECT_DOUBLE_EQ(breathe->duration, 1.8);
  EXPECT_TRUE(breathe->autoreverses);

  auto panels = glow_->panels();
  glow_->hide();
  EXPECT_TRUE(glow_->panels().empty());
  EXPECT_TRUE(RecordingScreenGlow::windowIDs().values().empty());
  for (const auto& p : panels) EXPECT_FALSE(p.panel->isVisible());
}

// The accessibility reader's window-owner lookup sees through the glow's own panels to
// the window below them, and sees them again once the glow is gone.
TEST_F(MacCaptureScreenGlow, WindowOwnerLookupsSkipTheGlowsPanels) {
  glow_->show();
  ASSERT_EQ(glow_->panels().size(), 4u);
  auto model = rrtest::loadModel("{}");
  ASSERT_TRUE(model);
  std::vector<platform::desktop::WindowEntry> list;
  for (const auto& p : glow_->panels()) list.push_back(listedWindow(77, p.id, platform::desktop::Rect{0, 0, 1440, 900}));
  list.push_back(listedWindow(500, 12, platform::desktop::Rect{0, 0, 1440, 900}));
  model->setWindowList(list);
  auto reader = rrtest::readerFor(model);
  EXPECT_EQ(reader->windowOwner({10, 10}), (AXWindowOwner{500, 12}));
  const std::uint32_t first = glow_->panels().front().id;
  glow_->hide();
  EXPECT_EQ(reader->windowOwner({10, 10}), (AXWindowOwner{77, first}));
}

// The glow lets clicks through to the window behind it; a click on it with nothing
// behind hit the recorder's own surface and is not recorded (not even as a click in the
// application that has the focus).
TEST_F(MacCaptureScreenGlow, AClickOnTheGlowWithNothingBehindItIsNotRecorded) {
  glow_->show();
  ASSERT_EQ(glow_->panels().size(), 4u);
  auto model = rrtest::loadModel("{}");
  ASSERT_TRUE(model);
  std::vector<platform::desktop::WindowEntry> list;
  for (const auto& p : glow_->panels()) {
    const auto f = p.panel->frame();
    list.push_back(listedWindow(77, p.id, platform::desktop::Rect{f.x, f.y, f.width, f.height}));
  }
  list.push_back(listedWindow(500, 12, platform::desktop::Rect{0, 100, 400, 300}));
  model->setWindowList(list);

  base::testing::TempDir dir("rr-glow-clicks-");
  const SessionStore store(dir.path() / "recordings");
  auto service = std::make_shared<RecordingService>(store);
  auto started = service->start(RecordFilter::standard(), false);
  ASSERT_TRUE(started.ok()) << started.error();
  RecordingCoordinator::Options o;
  o.service = service;
  o.reader = rrtest::readerFor(model);
  o.recorderPID = 77;
  o.contextResolver = std::make_shared<StaticApplicationContextResolver>(
      std::map<int32_t, EventApp>{{500, EventApp{std::string("com.example.Editor"), std::string("Editor")}}},
      std::map<int32_t, EventWindow>{});
  o.frontmostPID = [] { return std::optional<int32_t>(500); };
  auto coordinator = RecordingCoordinator::make(std::move(o));
  // On the left glow with nothing behind, on the left glow over the window, on the bare
  // desktop away from the glow.
  int64_t t = 1000;
  for (Point p : {Point{10, 600}, Point{10, 150}, Point{700, 500}}) {
    for (EventKind kind : {EventKind::mouseClick, EventKind::mouseUp}) {
      auto e = newEvent(kind, EventSource::eventTap, t += 10);
      e.x = p.x;
      e.y = p.y;
      e.mouseButton = "left";
      if (kind == EventKind::mouseClick) e.clickCount = 1;
      coordinator->handleTapEvent(e);
    }
  }
  coordinator->drainAndFlush(false);
  auto stopped = service->stop(RecordingEndReason::toolStopped);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  std::ifstream in(*store.eventsURL(started->id));
  std::vector<std::string> clicks;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"mouse.click\"") != std::string::npos) clicks.push_back(line);
  ASSERT_EQ(clicks.size(), 2u);
  // The first is the one through the glow, in the window behind it.
  EXPECT_NE(clicks[0].find(R"("relativeTo":"window","width":400,"x":10,"y":50)"), std::string::npos) << clicks[0];
}

TEST_F(MacCaptureScreenGlow, ScreenChangesRebuildAndReduceMotionStopsTheBreathingInPlace) {
  ui_->setReduceMotion(true);
  glow_->show();
  EXPECT_FALSE(breathing());
  for (const auto& p : glow_->panels()) EXPECT_DOUBLE_EQ(p.panel->contentView()->layer()->opacity(), 1);

  const auto before = ids();
  ui_->setReduceMotion(false);
  platform::mainloop::drain();
  EXPECT_TRUE(breathing());
  EXPECT_EQ(ids(), before);  // nothing reopened

  ui_->setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}, {{1440, 0, 1280, 800}, {1440, 0, 1280, 800}, 1}});
  platform::mainloop::drain();
  EXPECT_EQ(glow_->panels().size(), 8u);
  EXPECT_EQ(RecordingScreenGlow::windowIDs().values(), ids());
  EXPECT_TRUE(breathing());

  // Hidden, it hears no more changes.
  glow_->hide();
  ui_->setScreens({{{0, 0, 800, 600}, {0, 0, 800, 600}, 1}});
  platform::mainloop::drain();
  EXPECT_TRUE(glow_->panels().empty());
}

class MacCaptureSubmittingLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = &ov::Ui::useHeadless();
    window_ = ov::Window::make({100, 100, 300, 36});
    label_ = RecordingSubmittingLabel::make({10, 8, 200, 20});
    label_->setStringValue("Submitting recording\xE2\x80\xA6");
  }
  ov::Rgba textColour() const { return label_->textColor().resolve(ov::Appearance::light()); }
  bool sweeping() const { return label_->strip()->animation(RecordingSubmittingLabel::kSweepKey) != nullptr; }

  ov::HeadlessUi* ui_ = nullptr;
  std::shared_ptr<ov::Window> window_;
  std::shared_ptr<RecordingSubmittingLabel> label_;
};

TEST_F(MacCaptureSubmittingLabel, PlainStillOrSweepingText) {
  const ov::Rgba secondary = RecordingHUDStyle::secondary().resolve(ov::Appearance::light());
  // Outside any window: plain text.
  label_->startShimmer();
  EXPECT_TRUE(label_->viewport()->isHidden());
  EXPECT_EQ(textColour(), secondary);

  window_->contentView()->addSubview(label_);
  EXPECT_FALSE(label_->viewport()->isHidden());
  EXPECT_EQ(textColour().a, 0);  // seen only through the mask
  EXPECT_TRUE(label_->textMask()->contents());
  EXPECT_EQ(label_->viewport()->mask(), label_->textMask());
  EXPECT_EQ(label_->strip()->frame(), (ov::Rect{0, 0, 800, 20}));
  EXPECT_EQ(label_->gradients()[1]->frame(), (ov::Rect{400, 0, 400, 20}));
  ASSERT_TRUE(sweeping());
  const auto* sweep = label_->strip()->animation(RecordingSubmittingLabel::kSweepKey);
  EXPECT_EQ(sweep->keyPath, "transform.translation.x");
  EXPECT_DOUBLE_EQ(sweep->from, -400);
  EXPECT_DOUBLE_EQ(sweep->to, 0);
  EXPECT_DOUBLE_EQ(sweep->duration, 1.8);
  const auto& bands = label_->gradients()[0]->gradient()->colors;
  EXPECT_EQ(bands[2], RecordingHUDStyle::label().resolve(ov::Appearance::light()));

  // Reduce motion: still masked text, restarted when it is switched off again.
  ui_->setReduceMotion(true);
  platform::mainloop::drain();
  EXPECT_FALSE(sweeping());
  EXPECT_FALSE(label_->viewport()->isHidden());
  EXPECT_EQ(label_->gradients()[0]->gradient()->colors, std::vector<ov::Rgba>(5, secondary));
  ui_->setReduceMotion(false);
  platform::mainloop::drain();
  EXPECT_TRUE(sweeping());

  label_->stopShimmer();
  EXPECT_FALSE(sweeping());
  EXPECT_FALSE(label_->viewport()->isHidden());

  // Hidden: plain text again.
  label_->setHidden(true);
  EXPECT_TRUE(label_->viewport()->isHidden());
  EXPECT_EQ(textColour(), secondary);
}

TEST_F(MacCaptureSubmittingLabel, TextWiderThanTheLabelIsMaskedTruncated) {
  window_->contentView()->addSubview(label_);
  label_->setFrame({10, 8, 60, 20});
  const std::string text = label_->stringValue();
  auto mask = label_->makeGlyphMask(2);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->size(), (ov::Size{60, 20}));

  const ov::TextLine shortened = ov::TextLine(text, label_->font()).truncated(60);
  ASSERT_LT(shortened.text().size(), text.size());
  ASSERT_EQ(shortened.text().substr(shortened.text().size() - 3), "\xE2\x80\xA6");
  label_->setStringValue(shortened.text());
  auto same = label_->makeGlyphMask(2);
  ASSERT_TRUE(same);
  const auto a = mask->rasterize(120, 40), b = same->rasterize(120, 40);
  EXPECT_EQ(a.rgba, b.rgba);

  label_->setStringValue("   ");
  EXPECT_FALSE(label_->makeGlyphMask(2));  // nothing to draw: plain text
  EXPECT_TRUE(label_->viewport()->isHidden());
}

}  // namespace
