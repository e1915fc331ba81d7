#include "MacCapture/application_context.hpp"

#include <gtest/gtest.h>

#include <map>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop_fixture.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;
namespace fs = std::filesystem;

namespace {

std::string desk(int windows) {
  std::string list;
  for (int i = 1; i <= windows; ++i) {
    if (i > 1) list += ",";
    list += R"({"id":"w)" + std::to_string(i) + R"(","AXRole":"AXWindow","AXSubrole":"AXStandardWindow","AXTitle":"Window )" +
            std::to_string(i) + R"(","windowNumber":)" + std::to_string(1000 + i) + R"(,"frame":[0,0,100,100]})";
  }
  return R"({"frontmost":101,"apps":[
    {"pid":101,"bundleIdentifier":"com.example.browser","name":"Browser","focusedWindow":"w1","windows":[)" + list + R"(,
      {"id":"doc","AXRole":"AXWindow","AXSubrole":"AXStandardWindow","AXTitle":"Notes","AXDocument":"file:///n.txt","windowNumber":7},
      {"id":"web","AXRole":"AXWindow","AXSubrole":"AXStandardWindow","AXTitle":"Page","windowNumber":8,"children":[
        {"AXRole":"AXGroup","children":[{"AXRole":"AXWebArea","AXURL":{"url":"https://example.com/p"}}]}]},
      {"id":"dialog","AXRole":"AXWindow","AXSubrole":"AXDialog","windowNumber":9}]},
    {"pid":202,"name":"No bundle id"}]})";
}

struct Fixture {
  explicit Fixture(int windows = 3) : m(loadModel(desk(windows))), reader(readerFor(m)) {}
  std::shared_ptr<pd::DesktopModel> m;
  AXReaderRef reader;
  AXApplicationWindows::WindowOwner owner() const { return AXApplicationWindows::systemWindowOwner(m); }
  SystemApplicationContextResolver resolver() const { return SystemApplicationContextResolver(reader, owner(), m); }
};

}  // namespace

TEST(MacCaptureExactWindow, ListFallbackAndChecks) {
  Fixture f;
  int reads = f.m->totalReads();
  EXPECT_FALSE(AXApplicationWindows::resolveExactWindow(0, 1001, *f.reader, f.owner()));
  EXPECT_FALSE(AXApplicationWindows::resolveExactWindow(101, 0, *f.reader, f.owner()));
  EXPECT_EQ(f.m->totalReads(), reads);
  auto direct = AXApplicationWindows::resolveExactWindow(101, 1002, *f.reader, f.owner());
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->element, el(f.m, "w2"));
  EXPECT_FALSE(direct->attribute);
  EXPECT_TRUE(AXApplicationWindows::isCurrent(*direct, 101, 1002, *f.reader, f.owner()));
  EXPECT_FALSE(AXApplicationWindows::resolveExactWindow(101, 4242, *f.reader, f.owner()));
  EXPECT_EQ(AXApplicationWindows::systemWindowOwner(f.m)(4242), std::nullopt);
  EXPECT_EQ(AXApplicationWindows::systemWindowOwner(f.m)(1002), 101);
}

TEST(MacCaptureExactWindow, BeyondTheFirst128WindowsOnlyThroughMainOrFocus) {
  Fixture f(200);
  EXPECT_FALSE(AXApplicationWindows::resolveExactWindow(101, 1150, *f.reader, f.owner()));
  f.m->setMainWindow(101, "w150");
  auto m = AXApplicationWindows::resolveExactWindow(101, 1150, *f.reader, f.owner());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->attribute, "AXMainWindow");
  EXPECT_TRUE(AXApplicationWindows::isCurrent(*m, 101, 1150, *f.reader, f.owner()));
  f.m->setMainWindow(101, "w151");
  EXPECT_FALSE(AXApplicationWindows::isCurrent(*m, 101, 1150, *f.reader, f.owner()));
  // A dialog through the main window is refused; the focused window is tried next.
  f.m->setWindowNumber("dialog", 1160);
  f.m->setWindowNumber("w160", std::nullopt);
  f.m->setMainWindow(101, "dialog");
  f.m->setFocus(101, "w160", std::nullopt);
  f.m->setWindowNumber("w160", 1160);
  f.m->setWindowList({pd::WindowEntry{101, 1160, 0, 1.0, pd::Rect{0, 0, 10, 10}, true}});
  auto focused = AXApplicationWindows::resolveExactWindow(101, 1160, *f.reader, f.owner());
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->attribute, "AXFocusedWindow");
  // The window server names another owner: no match.
  f.m->setWindowList({pd::WindowEntry{202, 1160, 0, 1.0, pd::Rect{0, 0, 10, 10}, true}});
  EXPECT_FALSE(AXApplicationWindows::resolveExactWindow(101, 1160, *f.reader, f.owner()));
}

TEST(MacCaptureApplicationContext, ApplicationsAndWindows) {
  Fixture f;
  auto r = f.resolver();
  EXPECT_EQ(r.application(101), (EventApp{"com.example.browser", "Browser"}));
  EXPECT_EQ(r.application(202), (EventApp{std::nullopt, "No bundle id"}));
  EXPECT_EQ(r.application(999), std::nullopt);
  EXPECT_EQ(r.window(101), (EventWindow{"Window 1", std::nullopt}));
  EXPECT_EQ(r.window(101, 7u), (EventWindow{"Notes", "file:///n.txt"}));
  EXPECT_EQ(r.window(101, 8u), (EventWindow{"Page", "https://example.com/p"}));
  EXPECT_EQ(r.window(101, 4242u), std::nullopt);  // no focused-window fallback
  EXPECT_EQ(r.window(202), std::nullopt);
  StaticApplicationContextResolver fixed({{1, EventApp{"a", "A"}}}, {{1, EventWindow{"T", std::nullopt}}});
  EXPECT_EQ(fixed.window(1, 77u), (EventWindow{"T", std::nullopt}));
  EXPECT_EQ(fixed.window(2), std::nullopt);
  EXPECT_EQ(fixed.application(1), (EventApp{"a", "A"}));
}

TEST(MacCaptureApplicationContext, ChangesBetweenTheReadsGiveNothing) {
  struct Case {
    const char* name;
    std::function<void(pd::DesktopModel&)> change;
  } cases[] = {
      {"document added", [](pd::DesktopModel& d) { d.setAttribute("w1", "AXDocument", AXValue("file:///x")); }},
      {"title changed", [](pd::DesktopModel& d) { d.setAttribute("w1", "AXTitle", AXValue("Other")); }},
      {"focus lost", [](pd::DesktopModel& d) { d.setFocus(101, "w2", std::nullopt); }},
  };
  for (auto& c : cases) {
    Fixture f;
    f.m->onRead("w1", 2, c.change);
    EXPECT_EQ(f.resolver().window(101), std::nullopt) << c.name;
  }
}

namespace {

fs::path makeBundle(const std::string& name, const std::vector<std::string>& resources,
                    const std::vector<std::pair<std::string, std::string>>& frameworkPlists, bool frameworksFolder = true) {
  static const base::testing::TempDir bundles("vexa-bundles-");
  fs::path root = bundles / name;
  fs::create_directories(root / "Contents" / "Resources");
  for (auto& r : resources) std::ofstream(root / "Contents" / "Resources" / r) << "x";
  if (frameworksFolder) fs::create_directories(root / "Contents" / "Frameworks");
  std::string script = "import plistlib,sys\n";
  for (auto& [path, id] : frameworkPlists) {
    fs::path file = root / "Contents" / "Frameworks" / path;
    fs::create_directories(file.parent_path());
    bool binary = file.string().find("Resources/Info.plist") != std::string::npos;
    script += "open(" + std::string("'") + file.string() + "','wb').write(plistlib.dumps({'CFBundleIdentifier':'" + id +
              "'},fmt=plistlib." + (binary ? "FMT_BINARY" : "FMT_XML") + "))\n";
  }
  if (!frameworkPlists.empty()) {
    std::ofstream(root / "make.py") << script;
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    EXPECT_EQ(std::system((python + " '" + (root / "make.py").string() + "'").c_str()), 0);
  }
  return root;
}

}  // namespace

TEST(MacCaptureAppFrameworks, InspectsBundles) {
  int plistReads = 0;
  auto counting = [&](const std::string& p) {
    ++plistReads;
    return AppFrameworks::readBundleIdentifier(p);
  };
  auto both = makeBundle("both.app", {"app.asar"}, {{"Chromium Embedded Framework.framework/Resources/Info.plist", "x"}});
  EXPECT_EQ(AppFrameworks::inspect(both.string(), nullptr, counting), (AppFrameworks{true, true}));
  EXPECT_EQ(plistReads, 0);

  auto byPlists = makeBundle("plists.app", {}, {{"Helper.framework/Resources/Info.plist", "ORG.CEF.helper"},
                                                {"Helper.framework/Contents/Info.plist", "com.github.Electron.framework"}});
  EXPECT_EQ(AppFrameworks::inspect(byPlists.string()), (AppFrameworks{true, true}));

  auto electronOnly = makeBundle("electron.app", {}, {{"Electron Framework.framework/Versions/Current/Resources/Info.plist", "com.x"}});
  EXPECT_EQ(AppFrameworks::inspect(electronOnly.string()), (AppFrameworks{true, false}));

  auto asarNoFrameworks = makeBundle("asar.app", {"core.asar"}, {}, false);
  EXPECT_EQ(AppFrameworks::inspect(asarNoFrameworks.string()), (AppFrameworks{true, false}));
  auto plain = makeBundle("plain.app", {"icon.icns"}, {{"Sparkle.framework/Resources/Info.plist", "org.sparkle"}});
  EXPECT_EQ(AppFrameworks::inspect(plain.string()), (AppFrameworks{false, false}));
  EXPECT_EQ(AppFrameworks::inspect("/nonexistent/bundle.app"), (AppFrameworks{false, false}));
}

TEST(MacCaptureAppFrameworks, InspectsLinuxProgramFolders) {
  // Electron on Linux keeps its archive in "resources" beside the program; CEF its library.
  std::map<std::string, std::vector<std::string>> folders = {
      {"/opt/Chat", {"chat", "libffmpeg.so", "resources"}},
      {"/opt/Chat/resources", {"app.asar", "app.asar.unpacked"}},
      {"/opt/Cef", {"cef-app", "libcef.so"}},
      {"/usr/bin", {"gedit"}},
  };
  auto list = [&](const std::string& f) -> std::optional<std::vector<std::string>> {
    auto it = folders.find(f);
    if (it == folders.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(AppFrameworks::inspectProgramFolder("/opt/Chat", list), (AppFrameworks{true, false}));
  EXPECT_EQ(AppFrameworks::inspectProgramFolder("/opt/Cef", list), (AppFrameworks{false, true}));
  EXPECT_EQ(AppFrameworks::inspectProgramFolder("/usr/bin", list), (AppFrameworks{false, false}));
  EXPECT_EQ(AppFrameworks::inspectProgramFolder("/nowhere", list), (AppFrameworks{false, false}));
}
