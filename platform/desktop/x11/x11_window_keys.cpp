#include "platform/desktop/x11/x11_window_keys.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <vector>

#include "platform/desktop/x11/x11_display.hpp"
#include "platform/desktop/x11/x11_window_tree.hpp"

namespace platform::desktop::x11 {
namespace {

std::optional<unsigned long> processOf(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    out = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return out;
}

std::string titleOf(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (out.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) out = name;
    if (name) XFree(name);
  }
  return out;
}

// The application's own window in a top-level one: itself, or the window inside a
// window manager's frame that names the process.
Window clientOf(Display* d, Window top) {
  if (processOf(d, top)) return top;
  return findBelow(d, top, 3, [&](Window w) { return processOf(d, w).has_value(); });
}

}  // namespace

bool sendEscapeKey(const WindowClue& clue) {
  DisplayPtr dp = openDisplay();
  if (!dp) return false;
  auto* d = static_cast<Display*>(dp.get());
  QuietErrors quiet(d);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
  Window chosen = 0;
  int best = -1, candidates = 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput ||
        a.override_redirect)
      continue;
    Window client = clientOf(d, children[i]);
    if (!client || processOf(d, client) != static_cast<unsigned long>(clue.pid)) continue;
    ++candidates;
    const Rect frame{double(a.x), double(a.y), double(a.width), double(a.height)};
    const int score = (clue.frame && *clue.frame == frame ? 2 : 0) + (titleOf(d, client) == clue.title ? 1 : 0);
    if (score > best) {
      best = score;
      chosen = client;
    }
  }
  if (children) XFree(children);
  if (!chosen || (best == 0 && candidates > 1)) return false;
  XKeyEvent e{};
  e.display = d;
  e.window = chosen;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.same_screen = True;
  e.keycode = XKeysymToKeycode(d, XK_Escape);
  e.type = KeyPress;
  // No event mask: the event goes to the client that made the window, and only to it.
  bool sent = XSendEvent(d, chosen, False, NoEventMask, reinterpret_cast<XEvent*>(&e)) != 0;
  e.type = KeyRelease;
  sent = XSendEvent(d, chosen, False, NoEventMask, reinterpret_cast<XEvent*>(&e)) != 0 && sent;
  XSync(d, False);
  return sent;
}

}  // namespace platform::desktop::x11
