#pragma once
// The desktop's "open URL", with and without a chosen application, and the log.

#include <chrono>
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
  static constexpr std::chrono::milliseconds kSettle{5000};
  bool openURL(const std::string& url) override;
  void openURLs(const std::vector<std::string>& urls, const std::filesystem::path& application,
                std::function<void(std::optional<std::string> error)> completion) override;
};

// Runs the program (looked up in PATH when it has no "/") with the arguments and
// waits up to `settle` for it to end: its exit status, the description of why it
// could not start, or stillRunning when it went on (a handler that stays open counts
// as a successful open, as the desktop's own launchers answer once they started it).
struct RunResult {
  int exitStatus = -1;
  bool stillRunning = false;
  std::optional<std::string> startError;
  bool succeeded() const { return !startError && (stillRunning || exitStatus == 0); }
};
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds settle);

// Where the extension's log lines go ("VexaWorkShare: " and the message).
using LogSink = std::function<void(const std::string& line)>;
// One line on standard error.
LogSink standardErrorLog();

}  // namespace share
