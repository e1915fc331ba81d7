#include "vexa-darwin/shell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "base/testing/private_session.hpp"
#include "base/testing/temp_dir.hpp"
#include "platform/desktop/app_kit.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/desktop/notification_center.hpp"
#include "platform/desktop/icons/image_codec.hpp"
#include "platform/desktop/icons/theme_icon_service.hpp"

namespace addons::darwin {
namespace {

using platform::desktop::AppKitModel;
using platform::desktop::DesktopModel;
using platform::desktop::Rect;

constexpr const char* kFixture = R"({
  "frontmost": 900,
  "apps": [{"pid": 900, "bundleIdentifier": "com.example.other"},
           {"pid": 901, "bundleIdentifier": "com.example.refuses", "refusesActivation": true}],
  "appKit": {
    "active": true,
    "screens": [[0, 0, 1440, 900], [1440, 0, 800, 600]],
    "mouse": {"location": [150, 700], "buttons": 0},
    "statusItems": [{"id": "tray", "title": "3"}, {"id": "empty", "title": ""}, {"id": "nobutton", "button": false}],
    "windows": [
      {"id": "plain", "number": 1, "styleMask": 15, "frame": [100, 550, 400, 300], "content":
        {"id": "plainView", "subviews": [
          {"id": "broken", "class": "StatusItemView", "toolTip": "Vexa"}]}},
      {"id": "tray-window", "number": 2, "styleMask": 128, "frame": [1000, 880, 30, 20], "content":
        {"id": "outer", "class": "StatusItemView", "toolTip": "Other", "subviews": [
          {"id": "trayView", "class": "StatusItemView", "toolTip": "Vexa",
           "ivars": [{"name": "statusItem_", "type": "@\"NSStatusItem\"", "item": "tray"}]}]}},
      {"id": "panel", "number": 3, "styleMask": 128, "frame": [0, 0, 300, 200], "content": {"id": "panelView"}},
      {"id": "orphanless", "number": 4, "content": null}
    ]
  }
})";

std::shared_ptr<DesktopModel> model(const char* fixture = kFixture) {
  auto m = DesktopModel::load(fixture);
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error());
  return *m;
}

void changeWindow(AppKitModel& k, const char* id, const std::function<void(platform::desktop::Window&)>& f) {
  k.with([&](AppKitModel::State& s) { f(s.windows.at(s.ids.at(id))); });
}

TEST(AddonsDarwinStatusItem, FontRangeAndSearchOrder) {
  auto m = model();
  AppKitModel& k = m->appKit();
  for (double bad : {9.99, 28.01, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(styleElectronItem(k, "Vexa", bad)) << bad;
  EXPECT_FALSE(styleElectronItem(k, "vexa", 12));  // case differs
  // The first window's matching view has no ivar (false for that branch); the nested view of
  // the second window is still styled.
  EXPECT_TRUE(styleElectronItem(k, "Vexa", 10));
  EXPECT_TRUE(styleElectronItem(k, "Vexa", 28));
  k.with([](AppKitModel::State& s) {
    const auto& b = *s.statusItem(s.ids.at("tray"))->button;
    EXPECT_EQ(*b.fontSize, 28);
    ASSERT_EQ(b.attributedTitle.size(), 2u);  // styled twice: still one spacer
    EXPECT_EQ(b.attributedTitle[0].attachment, (Rect{0, 0, 2, 0}));
    EXPECT_EQ(b.attributedTitle[1].text, "3");
    EXPECT_EQ(*b.accessibilityLabel, "Vexa 3");
    EXPECT_EQ(s.views.at(s.ids.at("trayView")).frame, b.frame);
  });
}

TEST(AddonsDarwinStatusItem, EmptyTitleAndBadIvars) {
  struct Case {
    const char* ivar;
    const char* item;
    bool styled;
  };
  const Case cases[] = {
      {R"({"name": "statusItem_", "type": "@\"NSStatusItem\"", "item": "empty"})", "empty", true},
      {R"({"name": "statusItem_", "type": "@\"NSStatusBar\"", "item": "empty"})", "empty", false},
      {R"({"name": "statusItem_", "type": "@\"NSStatusItem\""})", "empty", false},
      {R"({"name": "statusItem_", "type": "@\"NSStatusItem\"", "item": "nobutton"})", "nobutton", false},
      {R"({"name": "item", "type": "@\"NSStatusItem\"", "item": "empty"})", "empty", false},
  };
  for (const Case& c : cases) {
    auto m = model();
    std::string view = std::string(R"({"class": "StatusItemView", "toolTip": "Tip \t", "ivars": [)") + c.ivar + "]}";
    ASSERT_TRUE(m->appKit().addView("panelView", view).ok());
    EXPECT_EQ(styleElectronItem(m->appKit(), "Tip \t", 13), c.styled) << c.ivar;
    if (c.styled)
      m->appKit().with([](AppKitModel::State& s) {
        const auto& b = *s.statusItem(s.ids.at("empty"))->button;
        EXPECT_TRUE(b.attributedTitle.empty());  // no spacer before an empty title
        EXPECT_EQ(*b.accessibilityLabel, "Tip");
        EXPECT_EQ(*b.fontSize, 13);
      });
  }
}

TEST(AddonsDarwinPanels, ErrorsAndChanges) {
  auto m = model();
  AppKitModel& k = m->appKit();
  uint64_t plain = *k.handleOf("plainView"), panel = *k.handleOf("panelView");
  EXPECT_EQ(setHidesOnDeactivate(k, plain, true), texts::kNoPanelStyle);
  EXPECT_EQ(setAnimationBehavior(k, plain, 4), texts::kNoPanelStyle);
  EXPECT_EQ(setHidesOnDeactivate(k, panel, true), std::nullopt);
  EXPECT_EQ(setAnimationBehavior(k, panel, 4), std::nullopt);
  k.with([&](AppKitModel::State& s) {
    EXPECT_EQ(s.windows.at(s.ids.at("panel")).animationBehavior, 5);
    EXPECT_TRUE(s.windows.at(s.ids.at("panel")).hidesOnDeactivate);
  });
  const int64_t values[] = {0, 2, 3, 4, 5};
  for (int ordinal = 0; ordinal < 5; ++ordinal) EXPECT_EQ(animationBehaviorValue(ordinal), values[ordinal]);
  // A view outside any window, and handles that name nothing (stale or foreign).
  auto loose = k.addView("orphanless", "{}");
  ASSERT_TRUE(loose.ok());
  k.with([&](AppKitModel::State& s) { s.view(*loose)->window.reset(); });
  EXPECT_EQ(setHidesOnDeactivate(k, *loose, true), texts::kNoWindow);
  k.destroyView("panelView");
  EXPECT_FALSE(isLiveView(k, panel));
  EXPECT_EQ(setHidesOnDeactivate(k, panel, true), texts::kBadHandle);
  EXPECT_EQ(setAnimationBehavior(k, 0xdeadbeef, 1), texts::kBadHandle);
  EXPECT_EQ(animateWindowFrame(k, panel, 0, 0, 1, 1, 1, true), texts::kBadHandle);
}

TEST(AddonsDarwinFrames, TopLeftArgumentsBecomeBottomLeftFramesAnimatedLinearly) {
  auto m = model();
  AppKitModel& k = m->appKit();
  uint64_t plain = *k.handleOf("plainView");
  EXPECT_EQ(animateWindowFrame(k, plain, 100, 50, 400, 300, 0.25, false), texts::kNotOnMainThread);
  ASSERT_EQ(animateWindowFrame(k, plain, 100, 50, 400, 300, 0.25, true), std::nullopt);
  k.with([&](AppKitModel::State& s) {
    const auto& w = s.windows.at(s.ids.at("plain"));
    ASSERT_TRUE(w.animation);
    EXPECT_EQ(w.animation->to, (Rect{100, 550, 400, 300}));
    EXPECT_EQ(w.animation->duration, 0.25);
    EXPECT_EQ(w.animation->timing, "linear");
    auto mid = w.frameAt(w.animation->start + std::chrono::milliseconds(125));
    EXPECT_EQ(mid, (Rect{100, 550, 400, 300}));  // from and to agree here
  });
  ASSERT_EQ(animateWindowFrame(k, plain, 300, 50, 400, 300, 1.0, true), std::nullopt);
  k.with([&](AppKitModel::State& s) {
    const auto& w = s.windows.at(s.ids.at("plain"));
    auto mid = w.frameAt(w.animation->start + std::chrono::milliseconds(500));
    EXPECT_NEAR(mid.x, 200, 1e-9);
    EXPECT_EQ(w.frameAt(w.animation->start + std::chrono::seconds(2)).x, 300);
  });
  // Zero and negative lengths and sizes go through unchanged.
  EXPECT_EQ(animateWindowFrame(k, plain, 0, 0, 0, 0, -1, true), std::nullopt);
  k.with([](AppKitModel::State& s) { s.screens.clear(); });
  EXPECT_EQ(animateWindowFrame(k, plain, 0, 0, 10, 10, 0, true), texts::kNoScreens);
}

TEST(AddonsDarwinCursor, BoundsTableAndWindowConditions) {
  const auto png = platform::desktop::icons::encodePng({2, 2, std::vector<uint8_t>(16, 200)});
  ASSERT_TRUE(png);
  auto img = [&](double w, double h, double hx, double hy, std::size_t size = 0) {
    return HoverCursorImage{size ? size : png->size(), reinterpret_cast<const uint8_t*>(png->data()), w, h, hx, hy};
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    HoverCursorImage image;
    bool valid;
  };
  const Case cases[] = {{img(128, 128, 0, 0), true},        {img(128.5, 10, 0, 0), false},
                        {img(0, 10, 0, 0), false},          {img(10, 10, 10, 0), false},
                        {img(10, 10, 9.9, 9.9), true},      {img(10, 10, 0, inf), false},
                        {img(10, 10, -0.1, 0), false},      {img(10, 10, 0, 0, 524289), false},
                        {img(10, 10, 0, 0, 524288), true}};
  for (const auto& c : cases) EXPECT_EQ(validCursorImage(c.image), c.valid);

  auto m = model();
  AppKitModel& k = m->appKit();
  uint64_t view = *k.handleOf("plainView");  // window 1 at (100, 550) 400 x 300; pointer at (150, 700)
  EXPECT_EQ(std::get<bool>(applyToUnfocusedWindow(k, view, HoverCursorKind::text, std::nullopt)), true);
  k.with([](AppKitModel::State& s) { EXPECT_EQ(s.cursor->name, "IBeam"); });
  EXPECT_EQ(std::get<bool>(applyToUnfocusedWindow(k, view, HoverCursorKind::custom, std::nullopt)), false);
  EXPECT_EQ(std::get<bool>(applyToUnfocusedWindow(k, view, HoverCursorKind::custom, img(16, 16, 1, 2))), true);
  k.with([](AppKitModel::State& s) {
    EXPECT_EQ(s.cursor->name, "custom");
    EXPECT_EQ(s.cursor->hotSpot, (platform::desktop::Point{1, 2}));
  });
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_EQ(std::get<bool>(applyToUnfocusedWindow(k, view, HoverCursorKind::custom,
                                                  HoverCursorImage{3, junk, 16, 16, 0, 0})),
            false);
  const std::function<void(platform::desktop::Window&)> conditions[] = {
      [](auto& w) { w.key = true; }, [](auto& w) { w.visible = false; },
      [](auto& w) { w.ignoresMouseEvents = true; }};
  for (const auto& c : conditions) {
    auto fresh = model();
    changeWindow(fresh->appKit(), "plain", c);
    EXPECT_EQ(std::get<bool>(applyToUnfocusedWindow(fresh->appKit(), *fresh->appKit().handleOf("plainView"),
                                                    HoverCursorKind::pointer, std::nullopt)),
              false);
  }
  k.with([](AppKitModel::State& s) { s.mouse.location = {5, 5}; });  // over the panel, not this window
  EXPECT_EQ(std::get<bool>(applyToUnfocusedWindow(k, view, HoverCursorKind::grab, std::nullopt)), false);
  EXPECT_EQ(std::get<std::string_view>(applyToUnfocusedWindow(k, 12345, HoverCursorKind::grab, std::nullopt)),
            texts::kBadHandle);
}


TEST(AddonsDarwinActivation, LookupThenMainThreadWork) {
  auto m = model();
  platform::desktop::icons::ThemeIconService icons({});
  Shell shell{m->appKit(), *m, *m, m->notificationCenter(), icons, [] { return uint64_t{0}; }};
  int hops = 0;
  auto onMain = [&](const std::function<void()>& work) {
    ++hops;
    work();
  };
  EXPECT_FALSE(activate(shell, 999999, onMain));
  EXPECT_EQ(hops, 0);  // no such process: the main thread is not touched
  EXPECT_FALSE(activate(shell, 901, onMain));  // refused by the application
  EXPECT_EQ(hops, 1);
  ASSERT_TRUE(setHidesOnDeactivate(m->appKit(), *m->appKit().handleOf("panelView"), true) == std::nullopt);
  EXPECT_TRUE(isActive(m->appKit()));
  m->setFrontmost(std::nullopt);
  EXPECT_EQ(frontmostPid(*m), std::nullopt);
  EXPECT_TRUE(activate(shell, 900, onMain));
  EXPECT_EQ(frontmostPid(*m), 900);
  EXPECT_FALSE(isActive(m->appKit()));
  m->appKit().with([](AppKitModel::State& s) {
    EXPECT_EQ(s.yieldedTo, (std::vector<int32_t>{901, 900}));
    EXPECT_FALSE(s.windows.at(s.ids.at("panel")).visible);  // hidden on deactivation
    EXPECT_TRUE(s.windows.at(s.ids.at("plain")).visible);
  });
}

TEST(AddonsDarwinSettingsWindow, ChoiceOfApplicationAndWindow) {
  struct Case {
    const char* name;
    std::string apps;
    std::string windows;
    std::optional<int32_t> frontmost;
    SettingsWindowState state;
    std::optional<Rect> frame;
  };
  const std::string settings = R"("bundleIdentifier": "com.apple.systempreferences")";
  const Case cases[] = {
      {"not running", R"({"pid": 5, "bundleIdentifier": "x"})", "", std::nullopt, SettingsWindowState::notRunning,
       std::nullopt},
      {"larger area wins", R"({"pid": 7, )" + settings + "}",
       R"({"number": 1, "pid": 7, "layer": 0, "bounds": [0, 0, 800, 600]},
          {"number": 2, "pid": 7, "layer": 0, "bounds": [10, 20, 1000, 500]})",
       7, SettingsWindowState::active, Rect{10, 20, 1000, 500}},
      {"a Linux desktop's settings application", R"({"pid": 7, "bundleIdentifier": "org.gnome.Settings"})",
       R"({"number": 1, "pid": 7, "layer": 0, "bounds": [0, 0, 800, 600]})", 7, SettingsWindowState::active,
       Rect{0, 0, 800, 600}},
      {"equal area: the later one", R"({"pid": 7, )" + settings + "}",
       R"({"number": 1, "pid": 7, "layer": 0, "bounds": [0, 0, 800, 600]},
          {"number": 2, "pid": 7, "layer": 0, "bounds": [5, 5, 600, 800]})",
       std::nullopt, SettingsWindowState::inactive, Rect{5, 5, 600, 800}},
      {"strict size bounds", R"({"pid": 7, )" + settings + "}",
       R"({"number": 1, "pid": 7, "layer": 0, "bounds": [0, 0, 320, 600]},
          {"number": 2, "pid": 7, "layer": 0, "bounds": [0, 0, 600, 240]},
          {"number": 3, "pid": 7, "layer": 0, "bounds": [1, 2, 321, 241]})",
       std::nullopt, SettingsWindowState::inactive, Rect{1, 2, 321, 241}},
      {"alpha, layer, owner and off-screen", R"({"pid": 7, )" + settings + "}",
       R"({"number": 1, "pid": 7, "layer": 0, "alpha": 0, "bounds": [0, 0, 900, 900]},
          {"number": 2, "pid": 7, "layer": 3, "bounds": [0, 0, 900, 900]},
          {"number": 3, "pid": 8, "layer": 0, "bounds": [0, 0, 900, 900]},
          {"number": 4, "pid": 7, "layer": 0, "bounds": [0, 0, 900, 900], "onScreen": false},
          {"number": 5, "pid": 7, "bounds": [0, 0, 900, 900]},
          {"number": 6, "pid": 7, "layer": 0})",
       std::nullopt, SettingsWindowState::inactive, std::nullopt},
      {"a prohibited instance is passed over", R"({"pid": 7, )" + settings + R"(}, {"pid": 9, "prohibited": true, )" +
                                                   settings + "}",
       R"({"number": 1, "pid": 7, "layer": 0, "bounds": [0, 0, 400, 400]},
          {"number": 2, "pid": 9, "layer": 0, "bounds": [0, 0, 900, 900]})",
       std::nullopt, SettingsWindowState::inactive, Rect{0, 0, 400, 400}},
      {"all prohibited: the last", R"({"pid": 7, "prohibited": true, )" + settings +
                                       R"(}, {"pid": 9, "prohibited": true, )" + settings + "}",
       R"({"number": 2, "pid": 9, "layer": 0, "bounds": [0, 0, 900, 900]})", 9, SettingsWindowState::active,
       Rect{0, 0, 900, 900}},
  };
  for (const Case& c : cases) {
    std::string fixture = R"({"apps": [)" + c.apps + R"(], "serverWindows": [)" + c.windows + "]" +
                          (c.frontmost ? ", \"frontmost\": " + std::to_string(*c.frontmost) : std::string()) + "}";
    auto m = model(fixture.c_str());
    auto snap = settingsWindowSnapshot(*m, *m);
    EXPECT_EQ(snap.state, c.state) << c.name;
    EXPECT_EQ(snap.frame, c.frame) << c.name;
  }
  auto m = model(R"({"apps": [{"pid": 7, "bundleIdentifier": "com.apple.systempreferences"}],
                     "windowListUnavailable": true})");
  auto snap = settingsWindowSnapshot(*m, *m);
  EXPECT_EQ(snap.state, SettingsWindowState::inactive);
  EXPECT_FALSE(snap.frame);
}

TEST(AddonsDarwinMouse, PrimaryButtonOnlyFromTheScriptOrTheLiveSource) {
  auto m = model();
  platform::desktop::icons::ThemeIconService icons({});
  uint64_t live = 1;
  Shell shell{m->appKit(), *m, *m, m->notificationCenter(), icons, [&] { return live; }};
  for (uint64_t buttons : {0u, 1u, 2u, 3u, 6u, 7u}) {
    m->appKit().with([&](AppKitModel::State& s) { s.mouse.buttons = buttons; });
    EXPECT_EQ(isLeftButtonDown(shell), (buttons & 1) != 0) << buttons;
  }
  auto bare = model("{}");
  Shell liveShell{bare->appKit(), *bare, *bare, bare->notificationCenter(), icons, [&] { return live; }};
  EXPECT_TRUE(isLeftButtonDown(liveShell));
  live = 2;
  EXPECT_FALSE(isLeftButtonDown(liveShell));
}

TEST(AddonsDarwinNotifications, StatusOrdinals) {
  const std::pair<int64_t, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {99, 4}, {-1, 4}};
  for (auto [status, ordinal] : cases) EXPECT_EQ(authorizationStatusOrdinal(status), ordinal) << status;
}

// Folder icons are stored in the file metadata of the session: a private one here.
[[maybe_unused]] auto* const session = ::testing::AddGlobalTestEnvironment(new base::testing::PrivateSession);

TEST(AddonsDarwinIcons, FolderIconIsFittedIntoTheSquareAndDataUrlIsA64PixelPng) {
  namespace fs = std::filesystem;
  if (!base::testing::PrivateSession::skip().empty()) GTEST_SKIP() << base::testing::PrivateSession::skip();
  fs::path dir = base::testing::PrivateSession::root() / "vexa-darwin-icons";
  fs::create_directories(dir);
  platform::desktop::icons::ThemeIconService icons(platform::desktop::icons::ThemeIconService::systemThemes());
  platform::desktop::RgbaImage wide{2048, 1024, {}};
  wide.rgba.resize(std::size_t{2048} * 1024 * 4);
  for (std::size_t i = 0; i < wide.rgba.size(); i += 4) wide.rgba[i] = wide.rgba[i + 3] = 255;
  auto png = platform::desktop::icons::encodePng(wide);
  ASSERT_TRUE(png);
  auto* bytes = reinterpret_cast<const uint8_t*>(png->data());
  EXPECT_FALSE(setIconForFile(icons, dir.string(), bytes, 0));
  EXPECT_FALSE(setIconForFile(icons, dir.string(), bytes, 40));  // cut short
  EXPECT_FALSE(setIconForFile(icons, (dir / "missing").string(), bytes, png->size()));
  ASSERT_TRUE(setIconForFile(icons, dir.string(), bytes, png->size()));
  auto icon = icons.iconForFile(dir.string());
  ASSERT_EQ(icon.width, 1024u);
  auto alpha = [&](uint32_t x, uint32_t y) { return icon.rgba[(std::size_t{y} * 1024 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(512, 255), 0);  // above the drawn band
  EXPECT_EQ(alpha(512, 256), 255);
  EXPECT_EQ(alpha(0, 767), 255);
  EXPECT_EQ(alpha(512, 768), 0);  // below it

  auto url = appIconDataUrl(icons, dir.string());
  ASSERT_TRUE(url);
  ASSERT_EQ(url->rfind("data:image/png;base64,", 0), 0u);
  fs::remove_all(dir);
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  EXPECT_EQ(base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(AddonsDarwinFileType, PathChecksErrorsAndConformance) {
  namespace fs = std::filesystem;
  const base::testing::TempDir dir("vexa-darwin-types-");
  std::ofstream(dir / "a.png") << "x";
  std::ofstream(dir / "a.txt") << "x";
  for (std::string bad : {std::string("relative.png"), std::string(), std::string("/tmp/a\0b", 8)}) {
    auto r = conformsTo(bad, "public.data");
    ASSERT_TRUE(std::holds_alternative<ConformsError>(r));
    EXPECT_EQ(std::get<ConformsError>(r).message, texts::kConformsPath);
    EXPECT_EQ(std::get<ConformsError>(r).code, "InvalidArg");
  }
  auto missing = conformsTo("/no/such/file.png", "public.data");
  ASSERT_TRUE(std::holds_alternative<ConformsError>(missing));
  EXPECT_EQ(std::get<ConformsError>(missing).message,
            "fileType.conformsTo cannot access item: No such file or directory");
  EXPECT_EQ(std::get<ConformsError>(missing).code, "GenericFailure");
  struct Case {
    fs::path path;
    const char* type;
    bool conforms;
  };
  const Case cases[] = {{dir / "a.png", "public.png", true},     {dir / "a.png", "public.image", true},
                        {dir / "a.png", "public.data", true},    {dir / "a.png", "public.text", false},
                        {dir / "a.txt", "public.plain-text", true}, {dir.path(), "public.folder", true},
                        {dir.path(), "public.image", false},     {dir / "a.png", "com.example.unknown", false}};
  for (const Case& c : cases) {
    auto r = conformsTo(c.path.string(), c.type);
    ASSERT_TRUE(std::holds_alternative<bool>(r)) << c.path << " " << c.type;
    EXPECT_EQ(std::get<bool>(r), c.conforms) << c.path << " " << c.type;
  }
}

}  // namespace
}  // namespace addons::darwin
