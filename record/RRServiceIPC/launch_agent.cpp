#include "RRServiceIPC/launch_agent.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RRServiceIPC/recording_service.hpp"
#include "base/private_file.hpp"

extern char** environ;

namespace rr {
namespace {

std::string xmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string trim(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

ToolRun runTool(const std::string& tool, const std::vector<std::string>& args) {
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  std::vector<std::string> argvStore{tool};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  if (rc != 0) {
    ::close(pipeFd[0]);
    return {-1, std::string("launch failed: ") + std::strerror(rc)};
  }
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = ::read(pipeFd[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, trim(out)};
}

}  // namespace

LaunchAgent::Environment LaunchAgent::processEnvironment() {
  Environment env;
  env.run = runTool;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) env.executablePath = exe.string();
  env.bundlePath = exe.parent_path().string();
  const char* home = std::getenv("HOME");
  env.home = home ? home : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  env.configHome = config && *config == '/' ? config : (std::filesystem::path(env.home) / ".config").string();
  env.uid = ::getuid();
  env.agentService = [](const std::string&) { return std::nullopt; };  // no agent framework here
  env.logError = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return env;
}

bool LaunchAgent::shouldUseSMAppService(const std::string& codesignOutput, int spctlExitCode) {
  std::istringstream lines(codesignOutput);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line.rfind("TeamIdentifier=", 0) == 0) return line.find("not set") == std::string::npos && spctlExitCode == 0;
  }
  return false;
}

std::variant<InstallResult, LaunchAgentError> LaunchAgent::install() {
  const std::string program = env_.executablePath.value_or(env_.bundlePath);
  const ToolRun codesign = env_.run("/usr/bin/codesign", {"-dv", program});
  const ToolRun spctl = env_.run("/usr/sbin/spctl", {"-a", "-t", "exec", program});
  if (shouldUseSMAppService(codesign.output, spctl.status)) {
    if (auto service = env_.agentService ? env_.agentService(kLaunchAgentPlistName) : std::nullopt) {
      if (service->status() == "enabled") return InstallResult{InstallResult::Kind::already, ""};
      if (auto failure = service->registerAgent()) {
        env_.logError("install: SMAppService.register failed: " + *failure + " \xE2\x80\x94 falling back to launchctl");
      } else if (service->status() == "enabled") {
        return InstallResult{InstallResult::Kind::smAppService, ""};
      }
    }
  }
  std::optional<std::string> programPath;
  if (!(env_.executablePath && env_.executablePath->find(".app/Contents/MacOS/") != std::string::npos))
    programPath = env_.executablePath.value_or(env_.firstArgument);
  return installUserService(
      programPath.value_or((std::filesystem::path(env_.bundlePath) / "Contents/MacOS/record-replay").string()));
}

// The unit folder and the unit files, put back as they were when the service manager
// refuses them: a file that was there before gets its text back, one that was not goes,
// with the folders made for it.
std::variant<InstallResult, LaunchAgentError> LaunchAgent::installUserService(const std::string& program) {
  namespace fs = std::filesystem;
  const fs::path units = fs::path(env_.configHome) / "systemd" / "user";
  const fs::path files[] = {units / kLaunchAgentUnitName, units / kLaunchAgentSocketName};
  std::error_code ec;
  fs::path firstMade;
  for (fs::path p = units; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    firstMade = p;
    if (p == p.parent_path()) break;
  }
  std::optional<std::string> before[2];
  for (int i = 0; i < 2; ++i)
    if (std::ifstream in(files[i], std::ios::binary); in) {
      std::ostringstream text;
      text << in.rdbuf();
      before[i] = text.str();
    }
  fs::create_directories(units, ec);
  if (ec) return LaunchAgentError{"write plist failed: " + ec.message()};
  auto takeBack = [&] {
    for (int i = 0; i < 2; ++i) {
      if (before[i]) (void)base::writePrivateFile(files[i].string(), *before[i]);
      else fs::remove(files[i], ec);
    }
    if (!firstMade.empty())
      for (fs::path p = units; p != firstMade.parent_path() && fs::remove(p, ec); p = p.parent_path()) {
      }
  };
  const auto text = launchAgentUnitText(program);
  if (!text) {
    takeBack();
    return LaunchAgentError{"write plist failed: a user service cannot run a program named " + program};
  }
  for (const auto& [file, body] : {std::pair{files[0], *text}, std::pair{files[1], launchAgentSocketUnitText()}})
    if (auto written = base::writePrivateFile(file.string(), body); !written) {
      takeBack();
      return LaunchAgentError{"write plist failed: " + written.error()};
    }
  // What runs now is stopped first, whether or not it ran; an earlier install that started
  // the service at login loses that link.
  env_.run(kSystemctl, {"--user", "stop", kLaunchAgentSocketName, kLaunchAgentUnitName});
  // The service starts on demand: the socket is what is enabled and listening.
  bool enabled = false;
  for (const char* step : {"daemon-reload", "disable", "enable", "start"}) {
    std::vector<std::string> args{"--user", step};
    if (std::string_view(step) == "disable") args.push_back(kLaunchAgentUnitName);
    else if (std::string_view(step) != "daemon-reload") args.push_back(kLaunchAgentSocketName);
    const ToolRun r = env_.run(kSystemctl, args);
    if (std::string_view(step) == "disable") continue;  // nothing linked is nothing to undo
    if (r.status != 0) {
      if (enabled) env_.run(kSystemctl, {"--user", "disable", kLaunchAgentSocketName});
      takeBack();
      if (std::string_view(step) != "daemon-reload") env_.run(kSystemctl, {"--user", "daemon-reload"});
      return LaunchAgentError{"launchctl bootstrap failed: " + r.output};
    }
    enabled = enabled || std::string_view(step) == "enable";
  }
  return InstallResult{InstallResult::Kind::launchctl, kLaunchAgentUnitName};
}

std::optional<std::string> launchAgentUnitText(const std::string& programPath) {
  // One double-quoted word with "%" doubled (systemd's specifiers). The service manager
  // refuses a program whose name holds quotes, backslashes or control characters.
  std::string word = "\"";
  for (char c : programPath) {
    if (c == '"' || c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    word += c == '%' ? std::string("%%") : std::string(1, c);
  }
  word += '"';
  // No [Install]: the socket starts it when a client first connects.
  return "[Unit]\nDescription=Vexa recording service (" + std::string(rrMachServiceName) + ")\nRequires=" +
         kLaunchAgentSocketName + "\nAfter=" + kLaunchAgentSocketName + "\n\n[Service]\nType=simple\nExecStart=" + word +
         " service\n";
}

std::string launchAgentSocketUnitText() {
  // The path the service and its clients use by default (serviceSocketPath under
  // $XDG_RUNTIME_DIR, systemd's %t).
  return "[Unit]\nDescription=Vexa recording service socket (" + std::string(rrMachServiceName) +
         ")\n\n[Socket]\nListenStream=%t/" + rrMachServiceName + "\nSocketMode=0600\n\n[Install]\nWantedBy=sockets.target\n";
}

std::string launchAgentPlistXML(const std::string& bundleProgram, bool useBundleProgram,
                                const std::optional<std::string>& programPath, const std::string& mainBundlePath) {
  const std::string path = programPath.value_or((std::filesystem::path(mainBundlePath) / bundleProgram).string());
  const std::string program = useBundleProgram ? bundleProgram : path;
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  x += "  <key>Label</key><string>" + std::string(rrMachServiceName) + "</string>\n  ";
  x += useBundleProgram ? "<key>BundleProgram</key><string>" + xmlText(bundleProgram) + "</string>"
                        : "<key>Program</key><string>" + xmlText(path) + "</string>";
  x += "\n  <key>ProgramArguments</key>\n  <array><string>" + xmlText(program) + "</string><string>service</string></array>";
  x += "\n  <key>MachServices</key><dict><key>" + std::string(rrMachServiceName) + "</key><true/></dict>\n  <key>RunAtLoad</key><false/>\n  ";
  if (useBundleProgram) x += "<key>AssociatedBundleIdentifiers</key><array><string>" + std::string(rrBundleID) + "</string></array>";
  x += "\n</dict>\n</plist>";
  return x;
}

}  // namespace rr
