#include "platform/desktop/x11/x11_login_session.hpp"

#include <X11/Xlib.h>

#include "platform/desktop/x11/x11_client_process.hpp"

namespace platform::desktop::x11 {

X11LoginSession::X11LoginSession(std::function<std::optional<uint32_t>()> grabWindow)
    : grabWindow_(std::move(grabWindow)) {}

std::optional<SessionDictionary> X11LoginSession::currentDictionary() {
  SessionDictionary out;
  const auto window = grabWindow_ ? grabWindow_() : std::nullopt;
  if (!window) return out;
  std::lock_guard<std::mutex> g(lock_);
  if (display_ && displayLost(display_.get())) display_.reset();
  if (!display_) display_ = openDisplay();
  auto* d = static_cast<Display*>(display_.get());
  if (!d) return out;
  // The server ends a grab when its window stops being viewable, the client's end included.
  XWindowAttributes attrs{};
  bool viewable = false;
  {
    QuietErrors quiet(d);
    viewable = XGetWindowAttributes(d, *window, &attrs) && attrs.map_state == IsViewable;
  }
  if (!viewable) return out;
  if (auto pid = clientProcessId(d, *window)) out[kSessionSecureInputPIDKey] = static_cast<double>(*pid);
  return out;
}

}  // namespace platform::desktop::x11
