#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RRServiceIPC/launch_agent.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;

namespace {

// Reads a property list with python's plistlib; returns "Program|first argument" or the error.
std::string readWithPlistlib(const fs::path& file) {
  const std::string cmd = "/usr/bin/python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                          "print(d.get('Program', d.get('BundleProgram')) + '|' + d['ProgramArguments'][0] + '|' + d['Label'])\" " +
                          file.string() + " 2>&1";
  std::string out;
  FILE* f = ::popen(cmd.c_str(), "r");
  char buf[512];
  while (f && std::fgets(buf, sizeof buf, f)) out += buf;
  if (f) ::pclose(f);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct Fake {
  std::vector<std::string> calls;
  std::string codesign = "Executable=/x\nTeamIdentifier=ABCDE12345";
  int spctl = 0;
  std::string failing;  // the systemctl step that fails
  std::vector<std::string> logs;
  std::optional<LaunchAgent::AgentService> service;

  LaunchAgent::Environment env(const fs::path& home, std::optional<std::string> exe) {
    LaunchAgent::Environment e;
    e.run = [this](const std::string& tool, const std::vector<std::string>& args) {
      std::string line = tool;
      for (const auto& a : args) line += " " + a;
      calls.push_back(line);
      if (tool == "/usr/bin/codesign") return ToolRun{0, codesign};
      if (tool == "/usr/sbin/spctl") return ToolRun{spctl, ""};
      if (args.at(1) == "stop") return ToolRun{5, "Unit ai.vexa.record-replay.service not loaded."};
      if (args.at(1) == failing) return ToolRun{1, "Failed to connect to bus: No medium found"};
      return ToolRun{0, ""};
    };
    e.executablePath = std::move(exe);
    e.bundlePath = "/Applications/Vexa.app";
    e.firstArgument = "recbridge-mcp";
    e.home = home.string();
    e.configHome = (home / ".config").string();
    e.uid = 501;
    e.agentService = [this](const std::string&) { return service; };
    e.logError = [this](const std::string& l) { logs.push_back(l); };
    return e;
  }
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kSystemctlUser = "/usr/bin/systemctl --user ";

}  // namespace

TEST(RRLaunchAgent, DecisionRule) {
  EXPECT_TRUE(LaunchAgent::shouldUseSMAppService("Executable=/x\n\nTeamIdentifier=ABC", 0));
  EXPECT_FALSE(LaunchAgent::shouldUseSMAppService("TeamIdentifier=not set", 0));
  EXPECT_FALSE(LaunchAgent::shouldUseSMAppService("TeamIdentifier=ABC", 3));
  EXPECT_FALSE(LaunchAgent::shouldUseSMAppService("launch failed: No such file or directory", -1));
}

TEST(RRLaunchAgent, UserServiceNamesTheProgramQuotedForTheServiceManager) {
  const base::testing::TempDir tmp("rragent-");
  const fs::path& home = tmp.path();
  const std::string odd = "/opt/R&D tools/50%$HOME;recbridge-mcp";
  Fake fake;
  fake.codesign = "TeamIdentifier=not set";
  auto result = LaunchAgent(fake.env(home, odd)).install();
  ASSERT_TRUE(std::holds_alternative<InstallResult>(result));
  EXPECT_EQ(std::get<InstallResult>(result).kind, InstallResult::Kind::launchctl);
  EXPECT_EQ(std::get<InstallResult>(result).target, "ai.vexa.record-replay.service");
  const auto unit = home / ".config/systemd/user/ai.vexa.record-replay.service";
  EXPECT_EQ(slurp(unit),
            "[Unit]\nDescription=Vexa recording service (ai.vexa.record-replay.service)\n"
            "Requires=ai.vexa.record-replay.socket\nAfter=ai.vexa.record-replay.socket\n\n[Service]\nType=simple\n"
            "ExecStart=\"/opt/R&D tools/50%%$HOME;recbridge-mcp\" service\n");
  // Started on demand: systemd listens where clients look for the service.
  EXPECT_EQ(slurp(home / ".config/systemd/user/ai.vexa.record-replay.socket"),
            "[Unit]\nDescription=Vexa recording service socket (ai.vexa.record-replay.service)\n\n[Socket]\n"
            "ListenStream=%t/ai.vexa.record-replay.service\nSocketMode=0600\n\n[Install]\nWantedBy=sockets.target\n");
  // What systemd cannot name is refused before anything is written.
  for (const char* bad : {"/opt/a\"b", "/opt/a'b", "/opt/a\\b", "/opt/a\nb"}) EXPECT_EQ(launchAgentUnitText(bad), std::nullopt) << bad;
  // The decision is made first; what runs is stopped whatever its state, a service an
  // earlier install started at login no longer is, and only the socket is started.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"/usr/bin/codesign -dv " + odd, "/usr/sbin/spctl -a -t exec " + odd,
                                                  kSystemctlUser + "stop ai.vexa.record-replay.socket ai.vexa.record-replay.service",
                                                  kSystemctlUser + "daemon-reload",
                                                  kSystemctlUser + "disable ai.vexa.record-replay.service",
                                                  kSystemctlUser + "enable ai.vexa.record-replay.socket",
                                                  kSystemctlUser + "start ai.vexa.record-replay.socket"}));

  const auto bundled = launchAgentPlistXML("Contents/MacOS/record-replay", true, std::nullopt, "/Applications/Vexa.app");
  EXPECT_NE(bundled.find("<key>BundleProgram</key><string>Contents/MacOS/record-replay</string>"), std::string::npos);
  EXPECT_NE(bundled.find("<key>AssociatedBundleIdentifiers</key><array><string>ai.vexa.record-replay</string></array>"),
            std::string::npos);
  EXPECT_EQ(bundled.find("<key>Program</key>"), std::string::npos);
  EXPECT_EQ(bundled.substr(bundled.size() - 16), "</dict>\n</plist>");
  // The property list escapes as XML and reads back.
  const auto plist = home / "agent.plist";
  std::ofstream(plist) << launchAgentPlistXML("Contents/MacOS/record-replay", false, "/opt/R&D <tools>/x", "/A.app");
  EXPECT_EQ(readWithPlistlib(plist), "/opt/R&D <tools>/x|/opt/R&D <tools>/x|ai.vexa.record-replay.service");
  // Inside an application bundle the service runs the bundle's program.
  Fake inBundle;
  inBundle.codesign = "";
  LaunchAgent(inBundle.env(home, "/Applications/Vexa.app/Contents/MacOS/vexa")).install();
  EXPECT_NE(slurp(unit).find("ExecStart=\"/Applications/Vexa.app/Contents/MacOS/record-replay\" service\n"), std::string::npos);
}

TEST(RRLaunchAgent, AFailedInstallLeavesNothingBehind) {
  const base::testing::TempDir tmp("rragent3-");
  const fs::path& home = tmp.path();
  const auto unit = home / ".config/systemd/user/ai.vexa.record-replay.service";
  struct Case {
    const char* failing;
    std::vector<std::string> after;  // the calls after the start's stop
  } cases[] = {
      {"daemon-reload", {kSystemctlUser + "daemon-reload"}},
      {"enable", {kSystemctlUser + "daemon-reload", kSystemctlUser + "disable ai.vexa.record-replay.service",
                  kSystemctlUser + "enable ai.vexa.record-replay.socket", kSystemctlUser + "daemon-reload"}},
      {"start", {kSystemctlUser + "daemon-reload", kSystemctlUser + "disable ai.vexa.record-replay.service",
                 kSystemctlUser + "enable ai.vexa.record-replay.socket", kSystemctlUser + "start ai.vexa.record-replay.socket",
                 kSystemctlUser + "disable ai.vexa.record-replay.socket", kSystemctlUser + "daemon-reload"}},
  };
  for (const auto& c : cases) {
    Fake fake;
    fake.failing = c.failing;
    auto failed = LaunchAgent(fake.env(home, "/x/prog")).install();
    ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(failed)) << c.failing;
    EXPECT_EQ(std::get<LaunchAgentError>(failed).message, "launchctl bootstrap failed: Failed to connect to bus: No medium found");
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin() + 3, fake.calls.end()), c.after) << c.failing;
    // Not even the folders made for the unit stay.
    EXPECT_FALSE(fs::exists(home / ".config")) << c.failing;
  }
  // A unit installed before gets its text back.
  fs::create_directories(unit.parent_path());
  std::ofstream(unit) << "[Service]\nExecStart=/old service\n";
  Fake fake;
  fake.failing = "start";
  ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(LaunchAgent(fake.env(home, "/x/prog")).install()));
  EXPECT_EQ(slurp(unit), "[Service]\nExecStart=/old service\n");
  // A program the service manager cannot name: nothing written, no tool asked.
  fs::remove_all(home / ".config");
  Fake quoted;
  auto unnamed = LaunchAgent(quoted.env(home, "/opt/it's/prog")).install();
  ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(unnamed));
  EXPECT_EQ(std::get<LaunchAgentError>(unnamed).message,
            "write plist failed: a user service cannot run a program named /opt/it's/prog");
  EXPECT_EQ(quoted.calls.size(), 2u);
  EXPECT_FALSE(fs::exists(home / ".config"));
  // A unit folder that cannot be made: the write's error.
  fs::remove_all(home / ".config");
  std::ofstream(home / ".config") << "a file";
  Fake blocked;
  auto refused = LaunchAgent(blocked.env(home, "/x/prog")).install();
  ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(refused));
  EXPECT_EQ(std::get<LaunchAgentError>(refused).message.rfind("write plist failed: ", 0), 0u);
  EXPECT_EQ(blocked.calls.size(), 2u);  // no service manager asked
}

TEST(RRLaunchAgent, ThisMachineWithoutAUserServiceManagerRefusesCleanly) {
  // The real tools, with no user instance of systemd to reach.
  const base::testing::TempDir tmp("rragent4-");
  const fs::path& home = tmp.path();
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").c_str());
  base::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").c_str());
  base::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str());
  auto env = LaunchAgent::processEnvironment();
  EXPECT_EQ(env.configHome, (home / "config").string());
  auto result = LaunchAgent(env).install();
  ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(result));
  EXPECT_EQ(std::get<LaunchAgentError>(result).message.rfind("launchctl bootstrap failed: ", 0), 0u)
      << std::get<LaunchAgentError>(result).message;
  EXPECT_FALSE(fs::exists(home / "config"));
}

TEST(RRLaunchAgent, FrameworkFirstThenTheFallback) {
  const base::testing::TempDir tmp("rragent2-");
  const fs::path& home = tmp.path();
  std::string status = "enabled";
  Fake fake;
  fake.service = LaunchAgent::AgentService{[&] { return status; }, [&]() -> std::optional<std::string> { return std::nullopt; }};
  EXPECT_EQ(std::get<InstallResult>(LaunchAgent(fake.env(home, "/x/prog")).install()).kind, InstallResult::Kind::already);
  status = "notRegistered";
  fake.service->registerAgent = [&]() -> std::optional<std::string> {
    status = "enabled";
    return std::nullopt;
  };
  EXPECT_EQ(std::get<InstallResult>(LaunchAgent(fake.env(home, "/x/prog")).install()).kind, InstallResult::Kind::smAppService);
  status = "notRegistered";
  fake.service->registerAgent = []() -> std::optional<std::string> { return "denied"; };
  fake.failing = "start";
  auto failed = LaunchAgent(fake.env(home, "/x/prog")).install();
  ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(failed));
  EXPECT_EQ(std::get<LaunchAgentError>(failed).message, "launchctl bootstrap failed: Failed to connect to bus: No medium found");
  ASSERT_EQ(fake.logs.size(), 1u);
  EXPECT_EQ(fake.logs[0], "install: SMAppService.register failed: denied \xE2\x80\x94 falling back to launchctl");
}
