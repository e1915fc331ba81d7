#include "platform/desktop/x11/x11_app_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/x11/x11_client_process.hpp"
#include "platform/desktop/x11/x11_display.hpp"
#include "platform/desktop/x11/x11_window_tree.hpp"

namespace platform::desktop::x11 {
namespace {

// Runs f with protocol errors (a window that went away) turned into failure, not an exit.
template <typename F>
bool quietly(Display* d, F&& f) {
  QuietErrors quiet(d);
  return f();
}

Display* raw(const DisplayPtr& p) { return static_cast<Display*>(p.get()); }

// One connection for the changes this process makes: a cursor defined on a window lasts
// only as long as the connection that made it. One whose server went away is replaced (and
// left open: another thread may still be using it, to no effect).
Display* shared() {
  static std::mutex lock;
  static Display* d = nullptr;
  std::lock_guard<std::mutex> g(lock);
  if (!d || displayLost(d)) d = static_cast<Display*>(openDisplay().release());
  return d;
}

}  // namespace

namespace {

// The process of the running window manager (the owner of the screen's WM_Sn selection).
std::optional<int32_t> windowManagerPid(Display* d) {
  const std::string name = "WM_S" + std::to_string(DefaultScreen(d));
  const Window owner = XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False));
  if (owner == None) return std::nullopt;
  return clientProcessId(d, static_cast<uint32_t>(owner));
}

// Who owns what is moved or hidden for a handle: `path` runs from the handle's window up to
// the root's child. Every window from the handle up to the application window holding it
// (the outermost one a window manager marked with WM_STATE, else the root's child) must be
// one process's; above that only the window manager's frames may stand. So a window of
// ours embedded in another program's (a tray icon in its tray) names no window of ours.
std::optional<int32_t> pathOwner(Display* d, const std::vector<Window>& path) {
  const Atom state = XInternAtom(d, "WM_STATE", False);
  std::size_t client = path.size() - 1;
  for (std::size_t i = path.size(); i-- > 0;)
    if (hasProperty(d, path[i], state)) {
      client = i;
      break;
    }
  std::optional<int32_t> owner = clientProcessId(d, static_cast<uint32_t>(path[0]));
  if (!owner) return std::nullopt;
  for (std::size_t i = 1; i <= client; ++i)
    if (clientProcessId(d, static_cast<uint32_t>(path[i])) != owner) return std::nullopt;
  if (client + 1 < path.size()) {
    const std::optional<int32_t> manager = windowManagerPid(d);
    if (!manager) return std::nullopt;
    for (std::size_t i = client + 1; i < path.size(); ++i)
      if (clientProcessId(d, static_cast<uint32_t>(path[i])) != manager) return std::nullopt;
  }
  return owner;
}

}  // namespace

std::optional<LiveWindow> liveWindow(uint64_t handle) {
  if (handle == 0 || handle > 0x1fffffff) return std::nullopt;  // X ids have 29 bits
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  Display* d = raw(dp);
  LiveWindow out;
  bool found = quietly(d, [&] {
    Window w = static_cast<Window>(handle), root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> path;
    for (int depth = 0;; ++depth) {
      if (depth == 64 || !XQueryTree(d, w, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (w == root) return false;
      path.push_back(w);
      if (parent == root) break;
      w = parent;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    out.id = static_cast<uint32_t>(w);
    out.frame = Rect{double(a.x), double(a.y), double(a.width), double(a.height)};
    out.viewable = a.map_state == IsViewable;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    for (Window f = focus; f && f != PointerRoot && f != root;) {
      if (f == w) {
        out.focused = true;
        break;
      }
      Window r = 0, p = 0, *c = nullptr;
      unsigned m = 0;
      if (!XQueryTree(d, f, &r, &p, &c, &m)) break;
      if (c) XFree(c);
      f = p;
    }
    if (XWMHints* hints = XGetWMHints(d, w)) {
      if (hints->flags & InputHint) out.acceptsFocus = hints->input != False;
      XFree(hints);
    }
    out.ownerPid = pathOwner(d, path);
    const Atom state = XInternAtom(d, "WM_STATE", False);
    for (std::size_t i = path.size(); i-- > 0;)
      if (hasProperty(d, path[i], state)) {
        out.client = static_cast<uint32_t>(path[i]);
        break;
      }
    return true;
  });
  if (!found) return std::nullopt;
  return out;
}

std::optional<Rect> primaryScreen() {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  Display* d = raw(dp);
  return Rect{0, 0, double(DisplayWidth(d, DefaultScreen(d))), double(DisplayHeight(d, DefaultScreen(d)))};
}

std::optional<Point> pointerLocation() {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  Display* d = raw(dp);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
  return Point{double(rx), double(ry)};
}

uint32_t topLevelAt(Point p) {
  DisplayPtr dp = openDisplay();
  if (!dp) return 0;
  Display* d = raw(dp);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  uint32_t found = 0;
  quietly(d, [&] {
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
    for (unsigned i = n; i-- > 0 && !found;) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
      if (Rect{double(a.x), double(a.y), double(a.width), double(a.height)}.contains(p))
        found = static_cast<uint32_t>(children[i]);
    }
    if (children) XFree(children);
    return true;
  });
  return found;
}

bool moveResizeWindow(uint32_t window, const Rect& f) {
  Display* d = shared();
  if (!d) return false;
  // The server has no empty or negative windows, nor coordinates beyond 16 bits.
  auto coord = [](double v) { return static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L)); };
  auto extent = [](double v) { return static_cast<unsigned>(std::clamp(std::lround(v), 1L, 32767L)); };
  if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.width) || !std::isfinite(f.height)) return false;
  return quietly(d, [&] {
    XMoveResizeWindow(d, window, coord(f.x), coord(f.y), extent(f.width), extent(f.height));
    return true;
  });
}

bool moveResizeFrame(const LiveWindow& window, const Rect& f) {
  Display* d = shared();
  if (!d) return false;
  // Without a manager acting on requests (one redirecting the root's children) the
  // top-level is moved itself.
  XWindowAttributes root;
  if (window.client == 0 || !XGetWindowAttributes(d, DefaultRootWindow(d), &root) ||
      !(root.all_event_masks & SubstructureRedirectMask))
    return moveResizeWindow(window.id, f);
  if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.width) || !std::isfinite(f.height)) return false;
  return quietly(d, [&] {
    const Window client = window.client;
    // The frame's borders: as the manager states them, else as its frame holds the window.
    long left = 0, right = 0, top = 0, bottom = 0;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, client, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &n, &after, &data) == Success && data && format == 32 && n == 4) {
      const long* e = reinterpret_cast<const long*>(data);
      left = e[0], right = e[1], top = e[2], bottom = e[3];
    } else if (client != window.id) {
      XWindowAttributes outer, inner;
      int x = 0, y = 0;
      Window child = 0;
      if (XGetWindowAttributes(d, window.id, &outer) && XGetWindowAttributes(d, client, &inner) &&
          XTranslateCoordinates(d, client, window.id, 0, 0, &x, &y, &child)) {
        left = x, top = y;
        right = outer.width - x - inner.width;
        bottom = outer.height - y - inner.height;
      }
    }
    if (data) XFree(data);
    auto coord = [](double v) { return static_cast<int>(std::clamp(std::lround(v), -32768L, 32767L)); };
    auto extent = [](double v) { return static_cast<unsigned>(std::clamp(std::lround(v), 1L, 32767L)); };
    // With the default (north-west) gravity the manager puts the frame's outer corner where
    // the request puts the window's.
    XMoveResizeWindow(d, client, coord(f.x), coord(f.y), extent(f.width - left - right), extent(f.height - top - bottom));
    XFlush(d);
    return true;
  });
}

bool setMapped(uint32_t window, bool mapped) {
  DisplayPtr dp = openDisplay();  // its own connection: called from watching threads too
  if (!dp) return false;
  Display* d = raw(dp);
  QuietErrors quiet(d);
  if (mapped) XMapWindow(d, window);
  else XUnmapWindow(d, window);
  return true;
}

bool defineCursor(uint32_t window, std::string_view name) {
  Display* d = shared();
  if (!d) return false;
  unsigned shape = XC_left_ptr;
  if (name == "pointingHand") shape = XC_hand2;
  else if (name == "IBeam") shape = XC_xterm;
  else if (name == "openHand") shape = XC_hand1;
  else if (name == "closedHand") shape = XC_fleur;
  return quietly(d, [&] {
    Cursor c = XCreateFontCursor(d, shape);
    XDefineCursor(d, window, c);
    XFreeCursor(d, c);
    return true;
  });
}

}  // namespace platform::desktop::x11
