#pragma once
// Running applications and the window list of an X server: an application is a process
// that owns a mapped top-level window (named by the window's _NET_WM_PID), the frontmost
// one owns the window with the input focus, and activating one raises its top window and
// gives it the focus. The list holds the mapped top-level windows, front to back.
// Every call opens its own connection to the server named by DISPLAY; without a server
// there are no applications and no list.

#include "platform/desktop/window_server.hpp"
#include "platform/desktop/workspace.hpp"

namespace platform::desktop::x11 {

class X11Workspace final : public Workspace, public WindowServer {
 public:
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  // No notices are posted.
  uint64_t addObserver(WorkspaceNotice notice, Handler handler) override;
  void removeObserver(uint64_t token) override;
  bool openURL(const std::string& url) override;
  bool activateApplication(int32_t pid) override;

  std::optional<std::vector<WindowEntry>> onScreenWindows() override;
  std::optional<std::vector<WindowEntry>> windowsIncluding(uint32_t number) override;
  std::optional<std::vector<WindowEntry>> allWindows() override;
};

}  // namespace platform::desktop::x11
