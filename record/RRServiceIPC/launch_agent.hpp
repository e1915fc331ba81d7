#pragma once
// Registers the recording service with the per-user service manager: through the
// agent-registration framework when the program is signed by a team and accepted by the
// system's assessment (a framework this system does not have), else as a user service of
// the session's systemd: a service unit and a socket unit beside it in the user's unit
// folder, then daemon-reload, enable and start of the socket through systemctl --user, so
// that the service starts on demand. A failed attempt takes back what it did. The
// tools and the framework are injected so the decision and the fallback can run anywhere.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rr {

struct InstallResult {
  // launchctl: installed by the fallback, the service manager's own tool.
  enum class Kind { launchctl, smAppService, already } kind;
  std::string target;  // the unit's name, for launchctl
};

struct LaunchAgentError {
  std::string message;
};

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error together, trimmed
};

class LaunchAgent {
 public:
  struct AgentService {
    std::function<std::string()> status;  // "enabled", ...
    // Empty on success, else the failure's description.
    std::function<std::optional<std::string>()> registerAgent;
  };
  struct Environment {
    std::function<ToolRun(const std::string& tool, const std::vector<std::string>& args)> run;
    std::optional<std::string> executablePath;  // the main bundle's executable
    std::string bundlePath;                     // the main bundle's folder
    std::string firstArgument;                  // argv[0]
    std::string home;
    std::string configHome;  // $XDG_CONFIG_HOME when absolute, else ~/.config
    unsigned uid = 0;
    std::function<std::optional<AgentService>(const std::string& plistName)> agentService;
    std::function<void(const std::string&)> logError;
  };

  // The environment of this process: real tools run through posix_spawn, no framework.
  static Environment processEnvironment();

  explicit LaunchAgent(Environment environment) : env_(std::move(environment)) {}
  std::variant<InstallResult, LaunchAgentError> install();
  static bool shouldUseSMAppService(const std::string& codesignOutput, int spctlExitCode);

 private:
  std::variant<InstallResult, LaunchAgentError> installUserService(const std::string& program);
  Environment env_;
};

// The user service's unit: the program with its one argument "service", quoted for
// systemd, started by its socket unit. Absent for a program name systemd refuses
// (quotes, backslashes, control characters).
std::optional<std::string> launchAgentUnitText(const std::string& programPath);
// The socket unit beside it: systemd listens on the service's socket and starts the
// service, handing it the socket, when a client first connects.
std::string launchAgentSocketUnitText();

// The agent's property list; text values are escaped as XML character data.
std::string launchAgentPlistXML(const std::string& bundleProgram, bool useBundleProgram,
                                const std::optional<std::string>& programPath, const std::string& mainBundlePath);

inline constexpr const char* kLaunchAgentPlistName = "ai.vexa.record-replay.service.plist";
// The service name is a valid unit name of type service: the unit is named after it.
inline constexpr const char* kLaunchAgentUnitName = "ai.vexa.record-replay.service";
inline constexpr const char* kLaunchAgentSocketName = "ai.vexa.record-replay.socket";
inline constexpr const char* kSystemctl = "/usr/bin/systemctl";

}  // namespace rr
