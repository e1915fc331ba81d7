#include "platform/desktop/x11/x11_display.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace platform::desktop::x11 {

void DisplayCloser::operator()(void* display) const {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}

DisplayPtr openDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return DisplayPtr();
  return DisplayPtr(XOpenDisplay(name));
}

namespace {

std::mutex quietLock;
std::set<Display*>& quietDisplays() {
  static std::set<Display*> displays;
  return displays;
}
XErrorHandler previousHandler = nullptr;

int quietOrPrevious(Display* d, XErrorEvent* e) {
  {
    std::lock_guard<std::mutex> g(quietLock);
    if (quietDisplays().count(d)) return 0;
  }
  return previousHandler ? previousHandler(d, e) : 0;
}

}  // namespace

QuietErrors::QuietErrors(void* display) : display_(display) {
  static std::once_flag once;
  std::call_once(once, [] { previousHandler = XSetErrorHandler(quietOrPrevious); });
  std::lock_guard<std::mutex> g(quietLock);
  nested_ = !quietDisplays().insert(static_cast<Display*>(display_)).second;
}

QuietErrors::~QuietErrors() {
  auto* d = static_cast<Display*>(display_);
  XSync(d, False);
  std::lock_guard<std::mutex> g(quietLock);
  if (!nested_) quietDisplays().erase(d);
}

}  // namespace platform::desktop::x11
