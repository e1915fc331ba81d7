#include "platform/desktop/x11/x11_pointer_state.hpp"

#include <X11/Xlib.h>

#include "platform/desktop/x11/x11_display.hpp"

namespace platform::desktop::x11 {

std::optional<uint64_t> pressedMouseButtons() {
  DisplayPtr d = openDisplay();
  if (!d) return std::nullopt;
  auto* dpy = static_cast<Display*>(d.get());
  Window root = DefaultRootWindow(dpy), rootReturn = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(dpy, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return uint64_t{0};
  uint64_t buttons = 0;
  if (mask & Button1Mask) buttons |= 1;
  if (mask & Button3Mask) buttons |= 2;
  if (mask & Button2Mask) buttons |= 4;
  return buttons;
}

}  // namespace platform::desktop::x11
