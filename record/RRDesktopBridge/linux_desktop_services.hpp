#pragma once
// The desktop services a Linux capture reads: accessibility, its observers, the window
// list, running applications and the login session. Live, they are the X session (its
// applications, windows, stacking and focus) with the accessibility bus for the
// elements inside windows when the session has one; in tests, one scripted model.

#include <functional>
#include <memory>
#include <vector>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop {
class AccessibilityBackend;
class AXObserverBackend;
class DesktopModel;
class LoginSession;
class WindowServer;
class Workspace;
}  // namespace platform::desktop

namespace rr {

struct LinuxDesktopServices {
  std::shared_ptr<platform::desktop::AccessibilityBackend> accessibility;
  std::shared_ptr<platform::desktop::AXObserverBackend> observers;
  std::shared_ptr<platform::desktop::WindowServer> windows;
  std::shared_ptr<platform::desktop::Workspace> workspace;
  std::shared_ptr<platform::desktop::LoginSession> session;
  // The screens' rectangles in the window list's coordinates, each at scale 1; unset when
  // the model has no screens (browser clicks are then never checked against a window).
  std::function<std::vector<platform::desktop::Rect>()> screens;
  // Whether the accessibility bus has answered, so that its events can be listened to;
  // unset without one.
  std::function<bool()> accessibilityBusReady;

  LinuxDesktopServices() = default;
  // Every service answered by one scripted model.
  LinuxDesktopServices(std::shared_ptr<platform::desktop::DesktopModel> model);  // NOLINT: a model is the services

  // The X session named by DISPLAY. The accessibility bus is asked for only when the
  // session has a bus address; its element trees join once it has answered.
  static LinuxDesktopServices live();
};

}  // namespace rr
