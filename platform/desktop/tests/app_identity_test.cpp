// Application identity from installed desktop entries and the process's files: the order
// of the clues, the entry folders' precedence, sandboxes, and the launch date.
#include "platform/desktop/app_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

using namespace std::string_literals;
namespace pd = platform::desktop;
namespace fs = std::filesystem;

class PlatformAppIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    write("home/applications/org.example.Probe.desktop",
          "[Desktop Entry]\nType=Application\nName=Probe\nStartupWMClass=ProbeWin\nExec=env A=1 probe-bin %U\n");
    write("home/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write("home/applications/kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
    write("home/applications/site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    write("system/applications/org.example.Probe.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
    write("system/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\n");
    write("system/applications/chromium.desktop",
          "[Desktop Entry]\n# comment\nType=Application\nName=Chromium\nExec=\"/usr/bin/chromium\" %U\n"
          "[Desktop Action new]\nExec=other\n");
    write("system/applications/python3.desktop",
          "[Desktop Entry]\nType=Application\nName=Python\nExec=/usr/bin/python3\nTerminal=true\n");
    write("system/applications/org.gnome.Calculator.desktop", "[Desktop Entry]\nType=Application\nName=Calculator\n");
    write("autostart/polkit-agent.desktop", "[Desktop Entry]\nType=Application\nName=Agent\nExec=/usr/lib/polkit-agent\n");
    write("proc/stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 9\n");
    process(100, "probe-bin\0--flag\0"s, std::string(), 12345);
    process(101, "/usr/lib/chromium/chromium --type=browser", std::string(), 500);
    process(102, "python3\0probe.py\0"s, "0::/user.slice/app-flatpak-org.gnome.Calculator-4242.scope\n", 7);
    process(103, "firefox\0"s, "0::/user.slice/user-1000.slice/snap.firefox.firefox.1b4e28ba-2fa1-11d2-883f-0016d3cca427.scope\n", 7);
    process(104, "xterm\0"s, std::string(), 7);
    write("proc/105/root/.flatpak-info", "[Application]\nname=org.example.Sandboxed\nruntime=x\n");
    process(105, "app\0"s, std::string(), 7);
    process(106, "/usr/bin/python3\0probe.py\0"s, std::string(), 7);
    write("system/applications/thunar.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=thunar %U\n");
    process(107, "thunar\0--daemon\0"s, std::string(), 7);
  }

  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  void process(int pid, const std::string& cmdline, const std::string& cgroup, long ticks) {
    const std::string dir = "proc/" + std::to_string(pid) + "/";
    std::string fields;  // 4 to 21; the state is field 3, the start time 22
    for (int n = 4; n <= 21; ++n) fields += " 0";
    write(dir + "stat", std::to_string(pid) + " (a (b) c) S" + fields + " " + std::to_string(ticks) + " 0 0\n");
    write(dir + "cmdline", cmdline);
    write(dir + "cgroup", cgroup);
  }
  pd::DesktopEntryIndex index() const {
    return pd::DesktopEntryIndex({root_ / "home/applications", root_ / "system/applications", root_ / "autostart"});
  }

  base::testing::TempDir root_{"vexa-app-identity-"};
};

TEST_F(PlatformAppIdentity, EntriesOfEarlierFoldersWinAndOnlyApplicationsCount) {
  auto idx = index();
  std::vector<std::string> ids;
  for (const auto& e : idx.entries()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"kde-konsole", "org.example.Probe", "chromium", "org.gnome.Calculator",
                                           "python3", "thunar", "polkit-agent"}));
  const auto* probe = idx.byId("org.example.Probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->name, "Probe");
  EXPECT_EQ(probe->path, (root_ / "home/applications/org.example.Probe.desktop").string());
  EXPECT_EQ(probe->program, "probe-bin");
  EXPECT_EQ(idx.byId("chromium")->program, "chromium");  // the main group's Exec, not an action's
  EXPECT_EQ(idx.byId("gone"), nullptr);                  // hidden in the first folder hides the second's
}

TEST_F(PlatformAppIdentity, CluesAreTriedInOrder) {
  auto idx = index();
  pd::ProcessFiles proc{root_ / "proc"};
  const long hz = ::sysconf(_SC_CLK_TCK);
  struct Case {
    const char* what;
    pd::ApplicationClues clues;
    std::optional<std::string> id;
    bool hasPath;
  } cases[] = {
      {"toolkit id", {100, "org.example.Probe", "Other", std::nullopt}, "org.example.Probe", true},
      {"toolkit id with suffix", {100, "org.example.Probe.desktop", std::nullopt, std::nullopt}, "org.example.Probe", true},
      // A toolkit id no entry carries is passed over for the entry the other clues find.
      {"toolkit id without entry", {104, "org.example.Unlisted", "ProbeWin", std::nullopt}, "org.example.Probe", true},
      {"toolkit id, entry by program", {107, "org.xfce.Thunar", "Thunar", "thunar"}, "thunar", true},
      {"toolkit id and nothing else", {104, "org.example.Unlisted", std::nullopt, std::nullopt}, std::nullopt, false},
      {"StartupWMClass", {104, std::nullopt, "ProbeWin", "probewin"}, "org.example.Probe", true},
      {"class as id", {104, std::nullopt, "Chromium", "chromium"}, "chromium", true},
      {"instance as id", {104, std::nullopt, "Unknown", "kde-konsole"}, "kde-konsole", true},
      {"program", {100, std::nullopt, "Unknown", "unknown"}, "org.example.Probe", true},
      {"retitled program", {101, std::nullopt, std::nullopt, std::nullopt}, "chromium", true},
      {"flatpak group", {102, "org.example.Probe", "Gnome-calculator", std::nullopt}, "org.gnome.Calculator", true},
      {"snap group", {103, std::nullopt, "firefox", std::nullopt}, "firefox_firefox", false},
      {"flatpak info", {105, std::nullopt, std::nullopt, std::nullopt}, "org.example.Sandboxed", false},
      {"nothing known", {104, std::nullopt, "XTerm", "xterm"}, std::nullopt, false},
      // An interpreter's entry runs in a terminal: a script's window is not the interpreter's.
      {"script", {106, std::nullopt, "Script", "script"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto id = pd::identifyApplication(c.clues, idx, proc);
    EXPECT_EQ(id.bundleIdentifier, c.id) << c.what;
    EXPECT_EQ(id.bundlePath.has_value(), c.hasPath) << c.what;
    if (c.hasPath) {
      EXPECT_EQ(id.bundlePath, idx.byId(*c.id)->path) << c.what;
    }
    ASSERT_TRUE(id.launchDateMs) << c.what;
  }
  EXPECT_EQ(proc.startTimeMs(100), 1700000000000LL + 12345 * 1000 / hz);
  EXPECT_EQ(proc.startTimeMs(999), std::nullopt);
  EXPECT_EQ(proc.startTimeMs(0), std::nullopt);
}

TEST_F(PlatformAppIdentity, LiveProcessAndSystemIndexFollowTheEnvironment) {
  // This process: started before now, the same date every time.
  auto mine = pd::ProcessFiles{}.startTimeMs(::getpid());
  ASSERT_TRUE(mine);
  EXPECT_EQ(pd::ProcessFiles{}.startTimeMs(::getpid()), mine);
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(*mine, nowMs + 1000);
  EXPECT_GT(*mine, nowMs - 24LL * 3600 * 1000 * 365);

  base::testing::ScopedEnv data("XDG_DATA_HOME", (root_ / "home").c_str());
  base::testing::ScopedEnv dirs("XDG_DATA_DIRS", (root_ / "system").c_str());
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", (root_ / "none").c_str());
  base::testing::ScopedEnv configDirs("XDG_CONFIG_DIRS", root_.path().c_str());
  auto first = pd::DesktopEntryIndex::system();
  EXPECT_TRUE(first->byId("org.example.Probe"));
  EXPECT_TRUE(first->byId("polkit-agent"));
  EXPECT_EQ(pd::DesktopEntryIndex::system(), first);  // nothing changed: the same index
  write("home/applications/new.desktop", "[Desktop Entry]\nType=Application\nName=New\n");
  EXPECT_TRUE(pd::DesktopEntryIndex::system()->byId("new"));
}

}  // namespace
