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

namespace {

using OverlayTextTest = Fixture;

TEST_F(OverlayTextTest, LinesMeasureTruncateAndDraw) {
  ov::Font font = ov::Font::system(12);
  ov::TextLine line("Couldn't resume recording. Try again", font);
  ASSERT_GT(line.width(), 100);
  EXPECT_GT(line.ascent(), 0);
  EXPECT_GT(line.descent(), 0);
  ov::Rect ink = line.inkBounds();
  EXPECT_GT(ink.width, 0);
  EXPECT_LE(ink.maxX(), line.width() + 1);

  EXPECT_EQ(line.truncated(line.width() + 1).text(), line.text()) << "fits: unchanged";
  ov::TextLine cut = line.truncated(80);
  EXPECT_LE(cut.width(), 80);
  EXPECT_GT(cut.width(), 50) << "keeps as much as fits";
  EXPECT_EQ(cut.text().substr(cut.text().size() - 3), "\xE2\x80\xA6");
  EXPECT_EQ(line.truncated(0).text(), "\xE2\x80\xA6");
  EXPECT_EQ(ov::TextLine("", font).inkBounds(), ov::Rect{});

  // Digits of one width with monospaced digits: the time does not jitter.
  ov::Font mono = ov::Font::monospacedDigitSystem(12, ov::FontWeight::medium);
  EXPECT_DOUBLE_EQ(ov::TextLine("11:11", mono).width(), ov::TextLine("00:00", mono).width());

  // Chinese texts come from a fallback face and draw ink.
  for (std::string text : {"\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x8F\x90\xE4\xBA\xA4\xE5\xBD\x95\xE5\x88\xB6", "Done"}) {
    ov::TextLine l(text, font);
    ov::Bitmap b(static_cast<std::uint32_t>(std::ceil(l.width() * 2)) + 4, 40);
    l.draw(b, 2, {1, 5}, {0, 0, 0, 1});
    int inked = 0;
    for (std::size_t i = 3; i < b.rgba.size(); i += 4) inked += b.rgba[i] > 128;
    EXPECT_GT(inked, 40) << text;
  }
}

TEST(OverlayAnimationTest, ValuesOverTime) {
  using namespace std::chrono;
  auto t0 = ov::UptimeClock::now();
  auto at = [&](double s) { return t0 + duration_cast<ov::UptimeClock::duration>(duration<double>(s)); };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ov::Animation a;
    double time;
    std::optional<double> value;
  } cases[] = {
      {"linear midway", {"opacity", 0, 1, 2, false, 1, ov::TimingFunction::linear, t0}, 1, 0.5},
      {"over", {"opacity", 0, 1, 2, false, 1, ov::TimingFunction::linear, t0}, 2.5, std::nullopt},
      {"reversing back", {"opacity", 0.32, 1, 1.8, true, inf, ov::TimingFunction::linear, t0}, 2.7, 0.66},
      {"forever", {"x", -10, 0, 1.8, false, inf, ov::TimingFunction::linear, t0}, 18 + 0.9, -5},
      {"ease start slow", {"opacity", 0, 1, 1, false, 1, ov::TimingFunction::easeInEaseOut, t0}, 0.1, 0.0195},
      {"ease symmetric", {"opacity", 0, 1, 1, false, 1, ov::TimingFunction::easeInEaseOut, t0}, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    auto v = c.a.valueAt(at(c.time));
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.what;
    if (v) {
      EXPECT_NEAR(*v, *c.value, 0.01) << c.what;
    }
  }

  auto layer = ov::Layer::make();
  layer->setOpacity(0.5);
  EXPECT_DOUBLE_EQ(layer->presentationOpacity(t0), 0.5);
  layer->addAnimation({"opacity", 0.32, 1, 1.8, true, inf, ov::TimingFunction::easeInEaseOut, {}}, "breathe");
  EXPECT_NEAR(layer->presentationOpacity(ov::UptimeClock::now()), 0.32, 0.02);
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"breathe"});
  layer->removeAnimation("breathe");
  EXPECT_FALSE(layer->hasAnimations());
  EXPECT_DOUBLE_EQ(layer->presentationOpacity(ov::UptimeClock::now()), 0.5);
}

using OverlayRenderTest = Fixture;

TEST_F(OverlayRenderTest, GradientThroughAMaskAndOpacity) {
  auto w = ov::Window::make({0, 0, 100, 10});
  w->setBackgroundColor(ov::Color::clear());
  auto v = ov::View::make({0, 0, 100, 10});
  auto viewport = ov::Layer::make();
  viewport->setFrame({0, 0, 100, 10});
  viewport->setGradient(ov::Gradient{{{1, 0, 0, 1}, {0, 0, 1, 1}}, {0, 1}, {0, 0.5}, {1, 0.5}});
  // Only the right half of the mask is opaque.
  ov::Bitmap half(100, 10);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 50; x < 100; ++x) half.rgba[(y * 100 + x) * 4 + 3] = 255;
  auto mask = ov::Layer::make();
  mask->setFrame({0, 0, 100, 10});
  mask->setContents(ov::Image::fromBitmap(half, {100, 10}));
  viewport->setMask(mask);
  v->layer()->addSublayer(viewport);
  w->contentView()->addSubview(v);

  ov::Bitmap b = ui.render(*w, 1);
  EXPECT_EQ(b.pixel(20, 5).a, 0) << "masked out";
  ov::Rgba right = b.pixel(95, 5);
  EXPECT_NEAR(right.a, 1, 0.01);
  EXPECT_GT(right.b, 0.9) << "the gradient's end colour";
  EXPECT_LT(b.pixel(55, 5).b, 0.6);

  v->setAlphaValue(0.5);
  EXPECT_NEAR(ui.render(*w, 1).pixel(95, 5).a, 0.5, 0.01);
  // Translated out of the view: nothing left of it shows.
  viewport->setTranslation({100, 0});
  v->layer()->setMasksToBounds(true);
  EXPECT_EQ(ui.render(*w, 1).pixel(95, 5).a, 0);
}

TEST_F(OverlayRenderTest, LabelDrawsTruncatedTextInItsColour) {
  auto w = ov::Window::make({0, 0, 60, 20});
  w->setBackgroundColor(ov::Rgba{1, 1, 1, 1});
  auto label = ov::Label::make("Submission unconfirmed and more", {0, 0, 60, 20});
  label->setTruncatesTail(true);
  label->setTextColor(ov::Rgba{1, 0, 0, 1});
  w->contentView()->addSubview(label);
  EXPECT_LE(label->displayedLine().width(), 56);
  EXPECT_NE(label->displayedLine().text().find("\xE2\x80\xA6"), std::string::npos);
  ov::Bitmap b = ui.render(*w, 2);
  int red = 0;
  for (std::uint32_t y = 0; y < b.height; ++y)
    for (std::uint32_t x = 0; x < b.width; ++x) {
      ov::Rgba p = b.pixel(x, y);
      red += p.r > 0.9 && p.g < 0.3;
    }
  EXPECT_GT(red, 50);
  EXPECT_GT(label->intrinsicContentSize().width, 60);
}

using OverlayLayoutTest = Fixture;

TEST_F(OverlayLayoutTest, StackPlacesViewsWithSpacingAndInsets) {
  auto stack = ov::StackView::make();
  stack->setSpacing(4);
  stack->setEdgeInsets({4, 4, 4, 6});
  auto a = ov::View::make();
  a->setFixedSize(24, 28);
  auto b = ov::View::make();
  b->setFixedSize(6, 6);
  auto hidden = ov::View::make();
  hidden->setFixedSize(50, 10);
  hidden->setHidden(true);
  auto c = ov::Label::make("00:00");
  c->setFont(ov::Font::monospacedDigitSystem(12, ov::FontWeight::medium));
  for (auto& v : {a, b, hidden}) stack->addArrangedSubview(v);
  stack->addArrangedSubview(c);
  stack->setCustomSpacing(2, *a);
  stack->setCustomSpacing(6, *b);
  double cw = c->intrinsicContentSize().width;
  ov::Size fit = stack->fittingSize();
  EXPECT_DOUBLE_EQ(fit.width, 4 + 24 + 2 + 6 + 6 + cw + 6);
  EXPECT_DOUBLE_EQ(fit.height, 28 + 8);

  auto surface = ov::View::make({0, 0, fit.width, 36});
  stack->setFillsSuperview(true);
  surface->addSubview(stack);
  EXPECT_EQ(stack->frame(), (ov::Rect{0, 0, fit.width, 36}));
  EXPECT_EQ(a->frame(), (ov::Rect{4, 4, 24, 28}));
  EXPECT_EQ(b->frame(), (ov::Rect{30, 15, 6, 6}));
  EXPECT_DOUBLE_EQ(c->frame().x, 42);
  surface->setFrame({0, 0, fit.width, 50});
  EXPECT_EQ(a->frame(), (ov::Rect{4, 11, 24, 28})) << "resizes with the surface, still centred";
}

struct HookView : ov::View {
  HookView() : ov::View({}) {}
  int appearanceChanges = 0;
  int windowMoves = 0;
  void viewDidChangeEffectiveAppearance() override { ++appearanceChanges; }
  void viewDidMoveToWindow() override { ++windowMoves; }
};

TEST_F(OverlayLayoutTest, AppearanceAndWindowHooks) {
  auto w = ov::Window::make({0, 0, 50, 50});
  auto outer = std::make_shared<HookView>();
  auto inner = std::make_shared<HookView>();
  auto shielded = std::make_shared<HookView>();
  shielded->setAppearance(ov::Appearance::light());
  outer->addSubview(inner);
  outer->addSubview(shielded);
  w->contentView()->addSubview(outer);
  EXPECT_EQ(outer->windowMoves, 1);
  EXPECT_EQ(inner->windowMoves, 1);
  EXPECT_EQ(inner->window(), w.get());

  w->setAppearance(ov::Appearance::dark());
  EXPECT_EQ(outer->appearanceChanges, 1);
  EXPECT_EQ(inner->appearanceChanges, 1);
  EXPECT_EQ(shielded->appearanceChanges, 0) << "its own appearance holds";
  EXPECT_EQ(inner->effectiveAppearance(), ov::Appearance::dark());
  w->setAppearance(ov::Appearance::dark());
  EXPECT_EQ(inner->appearanceChanges, 1) << "no change, no call";
  w->orderFrontRegardless();
  ui.setSystemAppearance(ov::Appearance::dark());
  EXPECT_EQ(inner->appearanceChanges, 1) << "the window's own appearance holds";
  w->setAppearance(std::nullopt);
  EXPECT_EQ(inner->appearanceChanges, 1) << "system is dark too";
  ui.setSystemAppearance(ov::Appearance::light());
  EXPECT_EQ(inner->appearanceChanges, 2);

  inner->removeFromSuperview();
  EXPECT_EQ(inner->windowMoves, 2);
  EXPECT_EQ(inner->window(), nullptr);
}

using OverlayWindowTest = Fixture;

TEST_F(OverlayWindowTest, ChildWindowsFollowTheirParentAndStayAbove) {
  auto bar = ov::Window::make({100, 32, 200, 36});
  bar->setLevel(ov::level::popUpMenu);
  auto hint = ov::Window::make({100, 72, 200, 20});
  hint->setLevel(ov::level::popUpMenu);
  hint->setIgnoresMouseEvents(true);
  auto glow = ov::Window::make({0, 0, 36, 900});
  glow->setLevel(ov::level::status);
  bar->addChildWindow(hint);
  EXPECT_EQ(hint->parentWindow(), bar.get());
  glow->orderFrontRegardless();
  bar->orderFrontRegardless();
  hint->orderFrontRegardless();
  auto shown = ui.windowsOnScreen();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], hint);
  EXPECT_EQ(shown[1], bar);
  EXPECT_EQ(shown[2], glow) << "lower level stays behind";
  glow->orderFrontRegardless();
  EXPECT_EQ(ui.windowsOnScreen().back(), glow) << "ordering front does not leave its level";

  bar->setFrameOrigin({300, 40});
  EXPECT_EQ(hint->frame(), (ov::Rect{300, 80, 200, 20}));
  EXPECT_EQ(ui.windowAt({310, 85}), nullptr) << "the hint ignores the mouse";
  bar->orderOut();
  EXPECT_FALSE(hint->isVisible());
  EXPECT_EQ(ui.windowsOnScreen().size(), 1u);
  bar->close();
  EXPECT_TRUE(bar->isClosed());
  EXPECT_GT(bar->windowNumber(), 0) << "the number stays known";
  EXPECT_NE(bar->windowNumber(), glow->windowNumber());
}

TEST_F(OverlayWindowTest, PlacementIsConstrainedUnlessAWindowSaysOtherwise) {
  struct Free : ov::Window {
    Free() : ov::Window({0, 0, 10, 10}, ov::style::borderless) {}
    ov::Rect constrainFrameRect(ov::Rect f, const ov::Screen*) const override { return f; }
  };
  auto plain = ov::Window::make({0, 0, 100, 36});
  plain->setFrame({0, 880, 100, 36});  // the headless screen's visible area ends at 875
  EXPECT_EQ(plain->frame(), (ov::Rect{0, 839, 100, 36}));
  auto free = std::make_shared<Free>();
  free->setFrame({0, 864, 1440, 36});
  EXPECT_EQ(free->frame(), (ov::Rect{0, 864, 1440, 36}));
  EXPECT_DOUBLE_EQ(plain->backingScaleFactor(), 2);
}

TEST_F(OverlayWindowTest, ScriptedClicksRefuseWhatAUserCouldNotClick) {
  auto w = ov::Window::make({0, 0, 100, 40});
  auto b = ov::Button::make("Go", {0, 0, 50, 40});
  b->setIdentifier("go");
  int runs = 0;
  b->setAction([&] { ++runs; });
  w->contentView()->addSubview(b);
  w->orderFrontRegardless();
  EXPECT_EQ(ui.click("missing").error(), "no view \"missing\" on screen");
  b->setHidden(true);
  EXPECT_EQ(ui.click("go").error(), "view \"go\" is hidden");
  b->setHidden(false);
  w->setIgnoresMouseEvents(true);
  EXPECT_EQ(ui.click("go").error(), "the window of \"go\" ignores the mouse");
  w->setIgnoresMouseEvents(false);
  ASSERT_TRUE(ui.click("go").ok());
  EXPECT_EQ(runs, 1);
  // A view covering the button takes the click instead.
  auto cover = ov::View::make({0, 0, 100, 40});
  w->contentView()->addSubview(cover);
  ASSERT_TRUE(ui.click("go").ok());
  EXPECT_EQ(runs, 1);
}

using OverlayMainQueueTest = Fixture;

TEST_F(OverlayMainQueueTest, TimersAndNotificationsRunOnTheMainQueue) {
  int ticks = 0, once = 0;
  ov::Timer repeating = ov::Timer::scheduled(0.01, true, [&] { ++ticks; });
  ov::Timer single = ov::Timer::scheduled(0.01, false, [&] { ++once; });
  platform::mainloop::runUntil([&] { return ticks >= 3; }, std::chrono::seconds(2));
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(single.isValid());
  repeating.invalidate();
  int frozen = ticks;
  {
    ov::Timer dropped = ov::Timer::scheduled(0.005, true, [&] { ++ticks; });
  }
  platform::mainloop::runFor(std::chrono::milliseconds(40));
  EXPECT_EQ(ticks, frozen) << "invalidated and dropped timers never fire";

  int motion = 0, screens = 0;
  ov::ObserverToken m = ui.observeDisplayOptions([&] { ++motion; });
  ov::ObserverToken s = ui.observeScreenParameters([&] { ++screens; });
  ui.setReduceMotion(true);
  EXPECT_EQ(motion, 0) << "delivered later, on the main queue";
  ui.setScreens({ov::Screen{{0, 0, 800, 600}, {0, 0, 800, 580}, 1}});
  platform::mainloop::runUntil([&] { return motion == 1 && screens == 1; }, std::chrono::seconds(1));
  EXPECT_TRUE(ui.reduceMotion());
  EXPECT_EQ(motion, 1);
  EXPECT_EQ(screens, 1);
  ui.setReduceMotion(true);  // unchanged: no notice
  m.reset();
  ui.setReduceMotion(false);
  platform::mainloop::runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(motion, 1);
}

}  // namespace
