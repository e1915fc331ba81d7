#pragma once
// Running applications and the window list of an X server: an application is a process
// that owns a mapped top-level window (named by the window's _NET_WM_PID), the frontmost
// one owns the window with the input focus, and activating one raises its top window and
// gives it the focus. The list holds the mapped top-level windows, front to back.
// Every call opens its own connection to the server named by DISPLAY; without a server
// there are no applications and no list. The server announces neither launches nor focus
// changes to a bystander, so while anyone observes, both are polled for.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/window_server.hpp"
#include "platform/desktop/workspace.hpp"

namespace platform::desktop::x11 {

// One mapped top-level window with what the accessibility stand-in shows of it.
struct TopLevelWindow {
  uint32_t number = 0;
  std::optional<int32_t> pid;  // _NET_WM_PID
  Rect frame;
  std::optional<std::string> title;  // _NET_WM_NAME, else WM_NAME
  std::optional<std::string> className;
  std::optional<double> alpha;
};

// The mapped top-level windows, front to back; empty without a server.
std::vector<TopLevelWindow> topLevelWindows();
// The front window that takes the pointer at a point of the screen: one whose shape
// leaves the point out, or that lets clicks through, does not count; nor does one that
// eligible refuses.
std::optional<TopLevelWindow> topLevelUnder(Point p, const std::function<bool(const TopLevelWindow&)>& eligible = {});
// The top-level window holding the input focus.
std::optional<uint32_t> focusedTopLevel();

class X11Workspace final : public Workspace, public WindowServer {
 public:
  // How often observers' notices are looked for.
  static constexpr int kNoticePollMs = 250;

  X11Workspace();
  ~X11Workspace() override;

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  // Activation and launch notices are posted on a polling thread of this workspace.
  uint64_t addObserver(WorkspaceNotice notice, Handler handler) override;
  void removeObserver(uint64_t token) override;
  // A count that moves whenever windows are shown, hidden or focused (absent while not
  // known): while it stands still the notices' look at the server is skipped.
  void setChangeHint(std::function<std::optional<uint64_t>()> hint);
  bool openURL(const std::string& url) override;
  bool activateApplication(int32_t pid) override;

  std::optional<std::vector<WindowEntry>> onScreenWindows() override;
  std::optional<std::vector<WindowEntry>> windowsIncluding(uint32_t number) override;
  std::optional<std::vector<WindowEntry>> allWindows() override;

 private:
  struct Notices;
  std::shared_ptr<Notices> notices_;
};

}  // namespace platform::desktop::x11
