#pragma once
// The desktop's "open URL", with and without a chosen application, and the log.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace share {

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Opens the link with the scheme's handler; answers at once whether that worked.
  virtual bool openURL(const std::string& url) = 0;
  // Opens the links with the application; the completion (any thread) gets the
  // error's description, or nothing on success.
  virtual void openURLs(const std::vector<std::string>& urls, const std::filesystem::path& application,
                        std::function<void(std::optional<std::string> error)> completion) = 0;
};

// The desktop's own: xdg-open for the scheme's handler; an application bundle
// X.app is started as X.app/Contents/MacOS/X with the links as arguments. Both are
// started with exec and an argument vector, never through a shell.
class DesktopWorkspace : public Workspace {
 public:
  bool openURL(const std::string& url) override;
  void openURLs(const std::vector<std::string>& urls, const std::filesystem::path& application,
                std::function<void(std::optional<std::string> error)> completion) override;
};

// Runs the program (looked up in PATH when it has no "/") with the arguments and
// waits; the exit status, or the description of why it could not start.
struct RunResult {
  int exitStatus = -1;
  std::optional<std::string> startError;
};
RunResult runProgram(const std::string& program, const std::vector<std::string>& args);

// Where the extension's log lines go ("VexaWorkShare: " and the message).
using LogSink = std::function<void(const std::string& line)>;
// One line on standard error.
LogSink standardErrorLog();

}  // namespace share
