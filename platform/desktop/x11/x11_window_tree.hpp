#pragma once
// Small reads of the window tree shared by the X11 services. Included only by this
// backend's sources, which use Xlib anyway.

#include <X11/Xlib.h>

#include <functional>

namespace platform::desktop::x11 {

// Whether window `w` carries `property` (of any type).
bool hasProperty(Display* d, Window w, Atom property);

// The first window below `top`, level by level down to `depth` levels, for which
// `wanted` holds; 0 when none does. A reparenting window manager's frame holds the
// application's window a level or two down.
Window findBelow(Display* d, Window top, int depth, const std::function<bool(Window)>& wanted);

}  // namespace platform::desktop::x11
