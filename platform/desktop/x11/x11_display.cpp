#include "platform/desktop/x11/x11_display.hpp"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform::desktop::x11 {

void DisplayCloser::operator()(void* display) const {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}

DisplayPtr openDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return DisplayPtr();
  return DisplayPtr(XOpenDisplay(name));
}

}  // namespace platform::desktop::x11
