#pragma once
// Running applications, the frontmost one, and the launch and activation notices.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

struct RunningApplication {
  int32_t pid = 0;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> localizedName;
  std::optional<std::string> bundlePath;
  std::optional<int64_t> launchDateMs;
  bool terminated = false;
  bool regular = true;  // activation policy: an ordinary application with a Dock icon
  bool prohibited = false;  // activation policy: a background process that may not be activated
};

enum class WorkspaceNotice { didActivateApplication, didLaunchApplication };

class Workspace {
 public:
  // Called on the posting thread; the application is absent when the notice carries none.
  using Handler = std::function<void(const std::optional<RunningApplication>&)>;

  virtual ~Workspace() = default;
  virtual std::vector<RunningApplication> runningApplications() = 0;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  std::optional<RunningApplication> application(int32_t pid);

  virtual uint64_t addObserver(WorkspaceNotice notice, Handler handler) = 0;
  virtual void removeObserver(uint64_t token) = 0;
  // Opens a URL with its default handler; false when nothing could open it.
  virtual bool openURL(const std::string& url) = 0;
  // Brings the application to the front, ignoring other applications; false when refused.
  virtual bool activateApplication(int32_t pid) {
    (void)pid;
    return false;
  }
};

}  // namespace platform::desktop
