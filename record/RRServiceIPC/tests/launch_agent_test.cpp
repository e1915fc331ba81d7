#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "RRServiceIPC/launch_agent.hpp"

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
  int bootstrap = 0;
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
      if (args.at(0) == "bootstrap") return ToolRun{bootstrap, bootstrap ? "Bootstrap failed: 5" : ""};
      return ToolRun{3, "not loaded"};
    };
    e.executablePath = std::move(exe);
    e.bundlePath = "/Applications/Vexa.app";
    e.firstArgument = "recbridge-mcp";
    e.home = home.string();
    e.uid = 501;
    e.agentService = [this](const std::string&) { return service; };
    e.logError = [this](const std::string& l) { logs.push_back(l); };
    return e;
  }
};

}  // namespace

TEST(RRLaunchAgent, DecisionRule) {
  EXPECT_TRUE(LaunchAgent::shouldUseSMAppService("Executable=/x\n\nTeamIdentifier=ABC", 0));
  EXPECT_FALSE(LaunchAgent::shouldUseSMAppService("TeamIdentifier=not set", 0));
  EXPECT_FALSE(LaunchAgent::shouldUseSMAppService("TeamIdentifier=ABC", 3));
  EXPECT_FALSE(LaunchAgent::shouldUseSMAppService("launch failed: No such file or directory", -1));
}

TEST(RRLaunchAgent, PlistNamesTheProgramAndEscapesIt) {
  const auto home = fs::temp_directory_path() / ("rragent-" + std::to_string(::getpid()));
  const std::string odd = "/opt/R&D <tools>/recbridge-mcp";
  Fake fake;
  fake.codesign = "TeamIdentifier=not set";
  auto result = LaunchAgent(fake.env(home, odd)).install();
  ASSERT_TRUE(std::holds_alternative<InstallResult>(result));
  EXPECT_EQ(std::get<InstallResult>(result).target, "gui/501/ai.vexa.record-replay.service");
  const auto plist = home / "Library/LaunchAgents/ai.vexa.record-replay.service.plist";
  EXPECT_EQ(readWithPlistlib(plist), odd + "|" + odd + "|ai.vexa.record-replay.service");
  ASSERT_EQ(fake.calls.size(), 4u);
  EXPECT_EQ(fake.calls[2], "/bin/launchctl bootout gui/501/ai.vexa.record-replay.service");
  EXPECT_EQ(fake.calls[3], "/bin/launchctl bootstrap gui/501 " + plist.string());

  const auto bundled = launchAgentPlistXML("Contents/MacOS/record-replay", true, std::nullopt, "/Applications/Vexa.app");
  EXPECT_NE(bundled.find("<key>BundleProgram</key><string>Contents/MacOS/record-replay</string>"), std::string::npos);
  EXPECT_NE(bundled.find("<key>AssociatedBundleIdentifiers</key><array><string>ai.vexa.record-replay</string></array>"),
            std::string::npos);
  EXPECT_EQ(bundled.find("<key>Program</key>"), std::string::npos);
  EXPECT_EQ(bundled.substr(bundled.size() - 16), "</dict>\n</plist>");
  // Inside an application bundle the list names the bundle's program.
  Fake inBundle;
  inBundle.codesign = "";
  LaunchAgent(inBundle.env(home, "/Applications/Vexa.app/Contents/MacOS/vexa")).install();
  EXPECT_EQ(readWithPlistlib(plist).substr(0, 48), "/Applications/Vexa.app/Contents/MacOS/record-rep");
  fs::remove_all(home);
}

TEST(RRLaunchAgent, FrameworkFirstThenTheFallback) {
  const auto home = fs::temp_directory_path() / ("rragent2-" + std::to_string(::getpid()));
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
  fake.bootstrap = 5;
  auto failed = LaunchAgent(fake.env(home, "/x/prog")).install();
  ASSERT_TRUE(std::holds_alternative<LaunchAgentError>(failed));
  EXPECT_EQ(std::get<LaunchAgentError>(failed).message, "launchctl bootstrap failed: Bootstrap failed: 5");
  ASSERT_EQ(fake.logs.size(), 1u);
  EXPECT_EQ(fake.logs[0], "install: SMAppService.register failed: denied \xE2\x80\x94 falling back to launchctl");
  fs::remove_all(home);
}
