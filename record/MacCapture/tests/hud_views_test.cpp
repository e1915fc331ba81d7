#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MacCapture/hud_views.hpp"
#include "MacCapture/recording_appearance.hpp"
#include "MacCapture/recording_hud_style.hpp"
#include "platform/overlay/ui.hpp"

namespace {

namespace ov = platform::overlay;
using rr::RecordingHUDStyle;
using S = RecordingHUDStyle;

ov::Rgba rgba(int r, int g, int b, double a) { return ov::Rgba::bytes(r, g, b, a); }

TEST(RecordingAppearanceTest, TravelsAsItsRawValue) {
  EXPECT_EQ(rr::rawValue(rr::RecordingAppearance::light), "light");
  EXPECT_EQ(rr::rawValue(rr::RecordingAppearance::dark), "dark");
  EXPECT_EQ(rr::recordingAppearanceFromRaw("dark"), rr::RecordingAppearance::dark);
  EXPECT_EQ(rr::recordingAppearanceFromRaw("light"), rr::RecordingAppearance::light);
  for (const char* bad : {"Dark", "LIGHT", "", "aqua", "dark "}) EXPECT_FALSE(rr::recordingAppearanceFromRaw(bad)) << bad;
  EXPECT_EQ(rr::systemAppearance(rr::RecordingAppearance::dark), ov::Appearance::dark());
  EXPECT_EQ(rr::systemAppearance(rr::RecordingAppearance::light), ov::Appearance::light());
}

TEST(RecordingHUDStyleTest, EachColourResolvesPerAppearance) {
  struct Case {
    const char* name;
    const ov::Color& colour;
    ov::Rgba light;
    ov::Rgba dark;
  } cases[] = {
      {"surface", S::surface(), rgba(255, 255, 255, 1), rgba(41, 41, 41, 1)},
      {"toast", S::toast(), rgba(43, 43, 43, 1), rgba(64, 64, 64, 1)},
      {"toastLabel", S::toastLabel(), rgba(255, 255, 255, 0.84), rgba(255, 255, 255, 0.84)},
      {"label", S::label(), rgba(0, 0, 0, 0.9), rgba(255, 255, 255, 0.84)},
      {"secondary", S::secondary(), rgba(0, 0, 0, 0.6), rgba(255, 255, 255, 0.56)},
      {"muted", S::muted(), rgba(0, 0, 0, 0.45), rgba(255, 255, 255, 0.42)},
      {"hover", S::hover(), rgba(0, 0, 0, 0.05), rgba(255, 255, 255, 0.1)},
      {"pressed", S::pressed(), rgba(0, 0, 0, 0.15), rgba(255, 255, 255, 0.18)},
      {"buttonFill", S::buttonFill(), rgba(0, 0, 0, 0.03), rgba(255, 255, 255, 0.05)},
      {"brandBlue", S::brandBlue(), rgba(23, 131, 255, 1), rgba(23, 131, 255, 1)},
      {"danger", S::danger(), rgba(255, 56, 73, 1), rgba(255, 71, 86, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.colour.resolve(ov::Appearance::light()), c.light) << c.name;
    EXPECT_EQ(c.colour.resolve(ov::Appearance::dark()), c.dark) << c.name;
    // An appearance that is neither of the two looks takes the light value.
    EXPECT_EQ(c.colour.resolve(ov::Appearance("highContrastSomething")), c.light) << c.name;
  }
  // Made once: the same object every time, and resolved against the current appearance.
  EXPECT_EQ(&S::label(), &S::label());
  EXPECT_FALSE(S::toastLabel().isDynamic());
  EXPECT_FALSE(S::brandBlue().isDynamic());
  ov::Appearance::dark().performAsCurrent([] { EXPECT_EQ(S::surface().resolve(), rgba(41, 41, 41, 1)); });
}

TEST(RecordingHUDIconTest, EveryIconIsA16PointTemplateOfItsPicture) {
  // Points on a 64 x 64 rendering (y from the top) that must be inked or empty.
  struct Case {
    rr::RecordingHUDIcon icon;
    std::vector<std::pair<int, int>> ink;
    std::vector<std::pair<int, int>> empty;
  } cases[] = {
      {rr::RecordingHUDIcon::pause, {{22, 32}, {42, 32}, {22, 18}, {42, 46}}, {{32, 32}, {22, 10}, {5, 5}}},
      {rr::RecordingHUDIcon::resume, {{30, 32}, {45, 32}, {22, 20}}, {{50, 18}, {50, 46}, {10, 32}}},
      {rr::RecordingHUDIcon::discard, {{32, 12}, {16, 18}, {48, 18}, {22, 40}, {32, 40}, {42, 40}, {32, 52}},
       {{29, 40}, {36, 40}, {16, 52}, {48, 52}, {20, 12}}},
      {rr::RecordingHUDIcon::close, {{32, 32}, {16, 16}, {48, 48}, {48, 16}, {16, 48}}, {{32, 12}, {12, 32}, {52, 32}}},
      {rr::RecordingHUDIcon::grip, {{25, 17}, {39, 17}, {25, 32}, {39, 32}, {25, 47}, {39, 47}}, {{32, 32}, {25, 25}, {10, 32}}},
  };
  ASSERT_EQ(std::size(cases), rr::kRecordingHUDIcons.size());
  for (const auto& c : cases) {
    std::string_view svg = rr::svgDocument(c.icon);
    EXPECT_NE(svg.find("viewBox=\"0 0 1024 1024\""), std::string_view::npos);
    EXPECT_EQ(svg.find("fill=\"#"), std::string_view::npos) << "no colours of its own";
    EXPECT_EQ(svg.find("stroke"), std::string_view::npos) << "filled paths only";
    auto img = rr::image(c.icon);
    ASSERT_TRUE(img) << svg;
    EXPECT_TRUE(img->isTemplate());
    EXPECT_EQ(img->size(), (ov::Size{16, 16}));
    ov::Bitmap b = img->rasterize(64, 64);
    for (auto [x, y] : c.ink) EXPECT_GT(b.pixel(x, y).a, 0.9) << svg << " at " << x << "," << y;
    for (auto [x, y] : c.empty) EXPECT_LT(b.pixel(x, y).a, 0.1) << svg << " at " << x << "," << y;
  }
}

struct HUDViewsTest : ::testing::Test {
  ov::HeadlessUi& ui = ov::Ui::useHeadless();
};

// Resolved under the button's own look.
ov::Rgba expected(const ov::View& v, const ov::Color& c) { return c.resolve(v.effectiveAppearance()); }

TEST_F(HUDViewsTest, ButtonBackgroundAndTintFollowItsState) {
  struct Case {
    bool filled, enabled, highlighted, hovered;
    const ov::Color* background;  // null: clear
    const ov::Color* tint;
  } cases[] = {
      {true, true, true, true, &S::pressed(), &S::label()},
      {true, true, true, false, &S::pressed(), &S::label()},
      {true, true, false, true, &S::hover(), &S::label()},
      {true, false, false, true, &S::buttonFill(), &S::label()},
      {true, true, false, false, &S::buttonFill(), &S::label()},
      {false, true, true, false, &S::hover(), &S::label()},
      {false, true, false, true, &S::buttonFill(), &S::label()},
      {false, true, false, false, nullptr, &S::secondary()},
      {false, false, true, true, nullptr, &S::label()},
      {false, false, false, true, nullptr, &S::secondary()},
  };
  for (const auto& c : cases) {
    for (auto look : {ov::Appearance::light(), ov::Appearance::dark()}) {
      auto b = rr::HUDButton::make(std::nullopt, c.filled ? "Done" : "", "Stop recording", c.filled, nullptr);
      b->setAppearance(look);
      b->setEnabled(c.enabled);
      b->setHighlighted(c.highlighted);
      if (c.hovered) b->mouseEntered({});
      std::string what = std::string(c.filled ? "filled" : "unfilled") + (c.enabled ? " enabled" : " disabled") +
                         (c.highlighted ? " highlighted" : "") + (c.hovered ? " hovered" : "") + " " + look.name();
      ov::Rgba bg = c.background ? expected(*b, *c.background) : ov::Rgba{};
      EXPECT_EQ(b->layer()->backgroundColor(), bg) << what;
      ASSERT_TRUE(b->contentTintColor()) << what;
      EXPECT_EQ(*b->contentTintColor(), *c.tint) << what;
      if (c.filled) {
        EXPECT_EQ(b->titleColor(), *c.tint) << what;
      }
      EXPECT_DOUBLE_EQ(b->alphaValue(), c.enabled ? 1.0 : 0.42) << what;
    }
  }
}

TEST_F(HUDViewsTest, ButtonMadeAsTheOverlayMakesIt) {
  auto b = rr::HUDButton::make(rr::RecordingHUDIcon::discard, "", "Discard recording", false, nullptr);
  EXPECT_EQ(b->toolTip(), "Discard recording");
  EXPECT_EQ(b->accessibilityLabel(), "Discard recording");
  EXPECT_EQ(b->font(), ov::Font::system(12, ov::FontWeight::medium));
  EXPECT_DOUBLE_EQ(b->layer()->cornerRadius(), 8);
  ASSERT_TRUE(b->image());
  EXPECT_TRUE(b->image()->isTemplate());
  EXPECT_EQ(b->imagePosition(), ov::ImagePosition::imageOnly);
  EXPECT_FALSE(b->hovered());
  EXPECT_EQ(b->area(), nullptr);
  EXPECT_TRUE(b->acceptsFirstMouse({}));
}

TEST_F(HUDViewsTest, PointerHoverPressAndReleaseOnAFilledButton) {
  auto panel = rr::HUDPanel::make({100, 100, 120, 36}, ov::style::nonactivatingPanel);
  EXPECT_TRUE(panel->canBecomeKey());
  int runs = 0;
  auto b = rr::HUDButton::make(std::nullopt, "Done", "Stop recording", true, [&] { ++runs; });
  b->setIdentifier("recording-stop");
  b->setFrame({60, 5, 48, 26});
  panel->contentView()->addSubview(b);
  panel->orderFrontRegardless();
  ASSERT_TRUE(b->area());
  EXPECT_EQ(b->area()->options, 641u);

  ASSERT_TRUE(ui.hover("recording-stop").ok());
  EXPECT_TRUE(b->hovered());
  EXPECT_EQ(b->layer()->backgroundColor(), expected(*b, S::hover()));
  ov::Point c = ov::HeadlessUi::screenCentre(*b);
  ui.mouseDown(c);
  EXPECT_TRUE(b->isHighlighted());
  EXPECT_EQ(b->layer()->backgroundColor(), expected(*b, S::pressed())) << "pressed wins over hover";
  ui.mouseUp(c);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(b->layer()->backgroundColor(), expected(*b, S::hover())) << "released over it: hover again";
  ui.moveMouse({10, 10});
  EXPECT_FALSE(b->hovered());
  EXPECT_EQ(b->layer()->backgroundColor(), expected(*b, S::buttonFill()));

  // Pressed, dragged off and released outside: no action.
  ui.mouseDown(c);
  ui.moveMouse({10, 10});
  EXPECT_FALSE(b->isHighlighted());
  ui.mouseUp({10, 10});
  EXPECT_EQ(runs, 1);

  // Disabled: dimmed, never the hover background, and the click does nothing.
  b->setEnabled(false);
  ASSERT_TRUE(ui.click("recording-stop").ok());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(b->hovered());
  EXPECT_DOUBLE_EQ(b->alphaValue(), 0.42);
  EXPECT_EQ(b->layer()->backgroundColor(), expected(*b, S::buttonFill()));
}

TEST_F(HUDViewsTest, SwitchingAppearanceRecoloursWithoutRecreating) {
  auto panel = rr::HUDPanel::make({0, 0, 100, 36}, ov::style::nonactivatingPanel);
  auto surface = rr::HUDSurfaceView::make(S::surface(), {0, 0, 100, 36});
  auto button = rr::HUDButton::make(rr::RecordingHUDIcon::pause, "", "Pause recording", false, nullptr);
  surface->addSubview(button);
  panel->setContentView(surface);
  auto layerBefore = surface->layer();

  EXPECT_EQ(surface->layer()->backgroundColor(), rgba(255, 255, 255, 1));
  panel->setAppearance(ov::Appearance::dark());
  EXPECT_EQ(surface->layer()->backgroundColor(), rgba(41, 41, 41, 1));
  button->mouseEntered({});
  EXPECT_EQ(button->layer()->backgroundColor(), rgba(255, 255, 255, 0.05));
  panel->setAppearance(std::nullopt);  // follows the system again: light
  EXPECT_EQ(surface->layer()->backgroundColor(), rgba(255, 255, 255, 1));
  EXPECT_EQ(button->layer()->backgroundColor(), rgba(0, 0, 0, 0.03));

  panel->orderFrontRegardless();
  ui.setSystemAppearance(ov::Appearance::dark());
  EXPECT_EQ(surface->layer()->backgroundColor(), rgba(41, 41, 41, 1));
  EXPECT_EQ(button->layer()->backgroundColor(), rgba(255, 255, 255, 0.05));
  // A forced light panel ignores the system's dark look.
  panel->setAppearance(ov::Appearance::light());
  EXPECT_EQ(surface->layer()->backgroundColor(), rgba(255, 255, 255, 1));
  EXPECT_EQ(surface->layer(), layerBefore);

  // A fill changed by its owner shows at once.
  surface->setFill(S::danger());
  EXPECT_EQ(surface->layer()->backgroundColor(), rgba(255, 56, 73, 1));
}

TEST_F(HUDViewsTest, GripAndReadoutDragTheirWindow) {
  auto panel = rr::HUDPanel::make({100, 100, 120, 36}, ov::style::nonactivatingPanel);
  auto grip = rr::HUDDragHandle::make();
  grip->setIdentifier("recording-drag-handle");
  grip->setFrame({4, 4, 24, 28});
  auto readout = rr::HUDReadout::make("00:00");
  readout->setIdentifier("recording-timer");
  readout->setFrame({40, 10, 40, 16});
  panel->contentView()->addSubview(grip);
  panel->contentView()->addSubview(readout);
  panel->orderFrontRegardless();
  ASSERT_TRUE(grip->image());
  EXPECT_EQ(*grip->contentTintColor(), S::secondary());
  EXPECT_TRUE(grip->acceptsFirstMouse({}));
  EXPECT_TRUE(readout->acceptsFirstMouse({}));

  ov::Point g = ov::HeadlessUi::screenCentre(*grip);
  ui.moveMouse(g);
  EXPECT_EQ(ui.currentCursor(), ov::Cursor::openHand);
  ui.mouseDown(g);
  EXPECT_EQ(ui.currentCursor(), ov::Cursor::closedHand);
  ui.moveMouse({g.x + 30, g.y + 50});
  EXPECT_EQ(panel->frame(), (ov::Rect{130, 150, 120, 36}));
  ui.mouseUp({g.x + 30, g.y + 50});
  EXPECT_EQ(ui.currentCursor(), ov::Cursor::openHand) << "closed hand popped when the drag ended";

  ov::Point r = ov::HeadlessUi::screenCentre(*readout);
  ui.mouseDown(r);
  ui.moveMouse({r.x - 130, r.y - 150});
  ui.mouseUp({r.x - 130, r.y - 150});
  EXPECT_EQ(panel->frame(), (ov::Rect{0, 0, 120, 36}));
}

TEST_F(HUDViewsTest, PanelDrawsItsSurfaceAndIcons) {
  auto panel = rr::HUDPanel::make({0, 0, 120, 36}, ov::style::nonactivatingPanel);
  panel->setOpaque(false);
  panel->setBackgroundColor(ov::Color::clear());
  auto surface = rr::HUDSurfaceView::make(S::surface(), {0, 0, 120, 36});
  surface->layer()->setCornerRadius(12);
  surface->layer()->setMasksToBounds(true);
  auto dot = rr::HUDSurfaceView::make(S::danger(), {10, 15, 6, 6});
  dot->layer()->setCornerRadius(3);
  auto pause = rr::HUDButton::make(rr::RecordingHUDIcon::pause, "", "Pause recording", false, nullptr);
  pause->setFrame({80, 4, 28, 28});
  surface->addSubview(dot);
  surface->addSubview(pause);
  panel->setContentView(surface);

  for (auto look : {rr::RecordingAppearance::light, rr::RecordingAppearance::dark}) {
    panel->setAppearance(rr::systemAppearance(look));
    ov::Bitmap b = ui.render(*panel, 2);
    ASSERT_EQ(b.width, 240u);
    ov::Rgba surfaceColour = look == rr::RecordingAppearance::dark ? rgba(41, 41, 41, 1) : rgba(255, 255, 255, 1);
    auto near = [](ov::Rgba a, ov::Rgba b) {
      return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02 &&
             std::abs(a.a - b.a) < 0.02;
    };
    EXPECT_TRUE(near(b.pixel(120, 10), surfaceColour));
    EXPECT_EQ(b.pixel(0, 0).a, 0) << "rounded corner left clear";
    ov::Rgba danger = S::danger().resolve(rr::systemAppearance(look));
    EXPECT_TRUE(near(b.pixel(26, 36), danger));  // dot centre (13, 18) in points, y from the top
    // Pause bar: secondary tint over the surface, darker (light) or lighter (dark) than it.
    ov::Rgba bar = b.pixel(2 * 80 + 2 * 14 - 5, 36);
    if (look == rr::RecordingAppearance::light) EXPECT_LT(bar.r, 0.6);
    else EXPECT_GT(bar.r, 0.5);
    if (const char* dir = std::getenv("VEXA_BINARY_DIR")) {
      std::filesystem::path out = std::filesystem::path(dir) / "test-output";
      std::filesystem::create_directories(out);
      (void)b.writePng(out / (std::string("hud_panel_") + std::string(rr::rawValue(look)) + ".png"));
    }
  }
}

}  // namespace
