#include "platform/desktop/x11/x11_screen_capture.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/desktop/x11/bgra_pixels.hpp"
#include "platform/desktop/x11/x11_display.hpp"

namespace platform::desktop::x11 {
namespace {

// One connection for captures, kept for the process: the Composite redirection it asks
// for lasts as long as the connection does.
struct Capturer {
  std::mutex m;
  Display* d = nullptr;
  std::set<int> redirected;
};

Capturer& capturer() {
  static Capturer* c = new Capturer();
  return *c;
}

// The shared connection, opened on first use and again after its server went away; null
// when the server cannot be reached.
Display* connection(Capturer& c) {
  if (c.d && displayLost(c.d)) {
    closeDisplay(c.d);
    c.d = nullptr;
    c.redirected.clear();
  }
  if (!c.d) c.d = static_cast<Display*>(openDisplay().release());
  return c.d;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Runs f with X protocol errors turned into a flag instead of the default exit.
template <typename F>
bool withoutErrorExit(Display* d, F&& f) {
  XSync(d, False);
  auto previous = XSetErrorHandler(ignoreErrors);
  bool ok = f();
  XSync(d, False);
  XSetErrorHandler(previous);
  return ok;
}

struct ImageDeleter {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// Copies `src` (w x h) into the BGRA canvas at (dx, dy).
void blit(const XImage* src, BgraImage& canvas, std::int64_t dx, std::int64_t dy) {
  const PixelLayout layout{src->bits_per_pixel, src->byte_order == MSBFirst, static_cast<std::uint32_t>(src->red_mask),
                           static_cast<std::uint32_t>(src->green_mask), static_cast<std::uint32_t>(src->blue_mask)};
  const bool direct = canConvert(layout);
  for (int row = 0; row < src->height; ++row) {
    std::uint8_t* out = canvas.bytes.data() + ((dy + row) * canvas.width + dx) * 4;
    if (direct) {
      convertRow(reinterpret_cast<const std::uint8_t*>(src->data) + static_cast<std::size_t>(row) * src->bytes_per_line,
                 static_cast<std::size_t>(src->width), layout, out);
      continue;
    }
    for (int col = 0; col < src->width; ++col) {
      unsigned long p = XGetPixel(const_cast<XImage*>(src), col, row);
      auto channel = [p](unsigned long mask) -> std::uint8_t {
        if (!mask) return 0;
        int shift = 0;
        while (!(mask & 1)) mask >>= 1, ++shift;
        unsigned long v = (p >> shift) & mask;
        return static_cast<std::uint8_t>(v * 255 / mask);
      };
      out[col * 4 + 0] = channel(src->blue_mask);
      out[col * 4 + 1] = channel(src->green_mask);
      out[col * 4 + 2] = channel(src->red_mask);
      out[col * 4 + 3] = 0xff;
    }
  }
}

BgraImage blank(const PixelRect& r) {
  BgraImage img;
  img.width = static_cast<std::uint32_t>(r.width);
  img.height = static_cast<std::uint32_t>(r.height);
  img.bytes.assign(static_cast<std::size_t>(r.width) * r.height * 4, 0);
  for (std::size_t i = 3; i < img.bytes.size(); i += 4) img.bytes[i] = 0xff;
  return img;
}

// Copies the pixels of a redirected window's storage, (sx, sy) onwards, into the canvas.
bool blitWindow(Display* d, int screen, Window w, const XWindowAttributes& a, std::int64_t sx, std::int64_t sy,
                std::int64_t width, std::int64_t height, BgraImage& canvas, std::int64_t dx, std::int64_t dy) {
  Pixmap pixmap = XCompositeNameWindowPixmap(d, w);
  std::unique_ptr<XImage, ImageDeleter> image(XGetImage(d, pixmap, static_cast<int>(sx), static_cast<int>(sy),
                                                        static_cast<unsigned>(width), static_cast<unsigned>(height),
                                                        AllPlanes, ZPixmap));
  XFreePixmap(d, pixmap);
  if (!image) return false;
  if (!image->red_mask && !image->green_mask && !image->blue_mask) {
    // A pixmap has no visual of its own: its pixels are the window's, in the screen's.
    Visual* v = a.visual ? a.visual : DefaultVisual(d, screen);
    image->red_mask = v->red_mask;
    image->green_mask = v->green_mask;
    image->blue_mask = v->blue_mask;
  }
  blit(image.get(), canvas, dx, dy);
  return true;
}

// The desktop's own background under the rectangle. The root window is never redirected
// and its pixels under windows are theirs, so a window that shows its parent's background
// (ParentRelative) is put under all others for a moment and its storage read: on screen it
// looks like the desktop it covers.
void paintDesktop(Display* d, int screen, const PixelRect& r, BgraImage& canvas) {
  const Window root = RootWindow(d, screen);
  XSetWindowAttributes set{};
  set.background_pixmap = ParentRelative;
  set.override_redirect = True;
  withoutErrorExit(d, [&] {
    const Window w = XCreateWindow(d, root, static_cast<int>(r.x), static_cast<int>(r.y),
                                   static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &set);
    if (!w) return false;
    XLowerWindow(d, w);
    XMapWindow(d, w);
    XWindowAttributes a;
    const bool ok = XGetWindowAttributes(d, w, &a) && blitWindow(d, screen, w, a, 0, 0, r.width, r.height, canvas, 0, 0);
    XDestroyWindow(d, w);
    return ok;
  });
}

// Whether a compositing manager draws the screen (it owns _NET_WM_CM_S<screen>): the
// screen's pixels are then its picture, not the windows' own, and the desktop under the
// windows is what it paints there.
bool composited(Display* d, int screen) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

// The wallpaper that compositing managers paint the desktop with (the pixmap that
// _XROOTPMAP_ID or ESETROOT_PMAP_ID names), or None. (_XSETROOT_ID names a placeholder that
// only keeps the setter's resources.)
Pixmap wallpaper(Display* d, int screen) {
  for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap found = None;
    if (XGetWindowProperty(d, RootWindow(d, screen), XInternAtom(d, property, False), 0, 1, False, XA_PIXMAP, &type,
                           &format, &n, &after, &data) == Success && data && format == 32 && n == 1)
      found = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    if (found != None) return found;
  }
  return None;
}

// How far the shadow a compositing manager casts around a window may reach.
constexpr std::int64_t kShadow = 40;

struct Area {
  std::int64_t x0, y0, x1, y1;  // screen pixels, x1 and y1 excluded
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Area intersect(const Area& a, const Area& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Area outline(const XWindowAttributes& a) {
  return {a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width};
}

// The colour the compositing manager paints a desktop without wallpaper with, as the
// screen shows it where no window (nor a window's shadow) lies: the commonest such pixel.
// Black when every part of the screen is covered.
std::array<std::uint8_t, 4> desktopColour(Display* d, int screen, const std::vector<Area>& windows) {
  const std::int64_t w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  constexpr std::int64_t kStep = 16;
  std::map<std::uint32_t, int> counts;
  std::unique_ptr<XImage, ImageDeleter> image(
      XGetImage(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap));
  if (image) {
    BgraImage all = blank(PixelRect{0, 0, w, h});
    blit(image.get(), all, 0, 0);
    for (std::int64_t y = kStep / 2; y < h; y += kStep)
      for (std::int64_t x = kStep / 2; x < w; x += kStep) {
        const bool covered = std::any_of(windows.begin(), windows.end(), [&](const Area& a) {
          return x >= a.x0 - kShadow && x < a.x1 + kShadow && y >= a.y0 - kShadow && y < a.y1 + kShadow;
        });
        if (covered) continue;
        std::uint32_t v = 0;
        std::memcpy(&v, all.bytes.data() + (y * w + x) * 4, 4);
        ++counts[v];
      }
  }
  std::array<std::uint8_t, 4> out{0, 0, 0, 0xff};
  int best = 0;
  for (const auto& [v, n] : counts)
    if (n > best) best = n, std::memcpy(out.data(), &v, 4);
  return out;
}

void fill(const Area& area, const std::array<std::uint8_t, 4>& colour, const PixelRect& origin, BgraImage& canvas) {
  for (std::int64_t y = area.y0; y < area.y1; ++y)
    for (std::int64_t x = area.x0; x < area.x1; ++x)
      std::memcpy(canvas.bytes.data() + ((y - origin.y) * canvas.width + (x - origin.x)) * 4, colour.data(), 4);
}

// Paints a compositing manager's wallpaper, tiled from the screen's corner, into the part
// `area` of the canvas (whose top-left is at `origin` on the screen). False when the
// pixmap cannot be read (its client has gone) or is no picture of the screen's depth.
bool paintWallpaper(Display* d, int screen, Pixmap paper, const Area& area, const PixelRect& origin,
                    BgraImage& canvas) {
  Window root = 0;
  int px = 0, py = 0;
  unsigned pw = 0, ph = 0, border = 0, depth = 0;
  return withoutErrorExit(d, [&] {
    if (!XGetGeometry(d, paper, &root, &px, &py, &pw, &ph, &border, &depth) || pw == 0 || ph == 0 ||
        static_cast<int>(depth) != DefaultDepth(d, screen))
      return false;
    // One tile at a time, cut to the area.
    for (std::int64_t ty = area.y0 - area.y0 % ph; ty < area.y1; ty += ph)
      for (std::int64_t tx = area.x0 - area.x0 % pw; tx < area.x1; tx += pw) {
        const Area tile = intersect(area, Area{tx, ty, tx + pw, ty + ph});
        if (tile.empty()) continue;
        std::unique_ptr<XImage, ImageDeleter> image(
            XGetImage(d, paper, static_cast<int>(tile.x0 - tx), static_cast<int>(tile.y0 - ty),
                      static_cast<unsigned>(tile.x1 - tile.x0), static_cast<unsigned>(tile.y1 - tile.y0), AllPlanes,
                      ZPixmap));
        if (!image) return false;
        if (!image->red_mask && !image->green_mask && !image->blue_mask) {
          Visual* v = DefaultVisual(d, screen);
          image->red_mask = v->red_mask;
          image->green_mask = v->green_mask;
          image->blue_mask = v->blue_mask;
        }
        blit(image.get(), canvas, tile.x0 - origin.x, tile.y0 - origin.y);
      }
    return true;
  });
}

}  // namespace

bool hasComposition() {
  DisplayPtr d = openDisplay();
  if (!d) return false;
  auto* dpy = static_cast<Display*>(d.get());
  int event = 0, error = 0, major = 0, minor = 2;
  if (!XCompositeQueryExtension(dpy, &event, &error)) return false;
  if (!XCompositeQueryVersion(dpy, &major, &minor)) return false;
  return major > 0 || minor >= 2;
}

base::Result<std::vector<ScreenInfo>> screens() {
  DisplayPtr d = openDisplay();
  if (!d) return base::fail("The X display cannot be opened.");
  auto* dpy = static_cast<Display*>(d.get());
  std::vector<ScreenInfo> out;
  for (int i = 0; i < ScreenCount(dpy); ++i)
    out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(DisplayWidth(dpy, i)),
                   static_cast<std::uint32_t>(DisplayHeight(dpy, i))});
  return out;
}

base::Result<std::vector<std::uint32_t>> topLevelWindows(std::uint32_t screen) {
  Capturer& c = capturer();
  std::lock_guard<std::mutex> lock(c.m);
  Display* d = connection(c);
  if (!d) return base::fail("The X display cannot be opened.");
  if (static_cast<int>(screen) >= ScreenCount(d)) return base::fail("No such screen.");
  Window root = RootWindow(d, static_cast<int>(screen)), parent = 0, *children = nullptr;
  unsigned n = 0;
  std::vector<std::uint32_t> out;
  withoutErrorExit(d, [&] {
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput)
        out.push_back(static_cast<std::uint32_t>(children[i]));
    }
    if (children) XFree(children);
    return true;
  });
  return out;
}

std::optional<std::uint32_t> topLevelOf(std::uint64_t window) {
  if (window == 0 || window > 0x1fffffff) return std::nullopt;  // X ids have 29 bits
  Capturer& c = capturer();
  std::lock_guard<std::mutex> lock(c.m);
  Display* d = connection(c);
  if (!d) return std::nullopt;
  std::optional<std::uint32_t> found;
  withoutErrorExit(d, [&] {
    Window w = static_cast<Window>(window);
    for (int depth = 0; depth < 64; ++depth) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (w == root) return false;  // the desktop itself is no window to leave out
      if (parent == root) {
        found = static_cast<std::uint32_t>(w);
        return true;
      }
      w = parent;
    }
    return false;
  });
  return found;
}

bool X11ScreenCaptureAccess::preflight() {
  auto all = screens();
  return all.ok() && !all->empty() && captureScreen(all->front().number, PixelRect{0, 0, 1, 1}).ok();
}

base::Result<BgraImage> captureScreen(std::uint32_t screen, const PixelRect& r) {
  Capturer& c = capturer();
  std::lock_guard<std::mutex> lock(c.m);
  Display* d = connection(c);
  if (!d) return base::fail("The X display cannot be opened.");
  if (static_cast<int>(screen) >= ScreenCount(d)) return base::fail("No such screen.");
  if (r.width <= 0 || r.height <= 0) return base::fail("The rectangle is empty.");
  std::unique_ptr<XImage, ImageDeleter> image;
  withoutErrorExit(d, [&] {
    image.reset(XGetImage(d, RootWindow(d, static_cast<int>(screen)), static_cast<int>(r.x), static_cast<int>(r.y),
                          static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), AllPlanes, ZPixmap));
    return image != nullptr;
  });
  if (!image) return base::fail("The X server refused the screen image.");
  BgraImage out = blank(r);
  blit(image.get(), out, 0, 0);
  return out;
}

namespace {

// Under a compositing manager: the screen as it shows, and where a left-out window lies,
// the desktop as the manager paints it and the other windows over it, bottom to top.
void composeUnder(Display* d, int s, const PixelRect& r, const std::vector<std::uint32_t>& windows,
                  const std::vector<std::uint32_t>& excluded, BgraImage& out) {
  withoutErrorExit(d, [&] {
    std::unique_ptr<XImage, ImageDeleter> screen(XGetImage(d, RootWindow(d, s), static_cast<int>(r.x),
                                                           static_cast<int>(r.y), static_cast<unsigned>(r.width),
                                                           static_cast<unsigned>(r.height), AllPlanes, ZPixmap));
    if (screen) blit(screen.get(), out, 0, 0);
    return screen != nullptr;
  });
  const Area rect{r.x, r.y, r.x + r.width, r.y + r.height};
  std::vector<std::pair<std::uint32_t, XWindowAttributes>> shown;
  std::vector<Area> holes, all;
  for (std::uint32_t id : windows) {
    XWindowAttributes a;
    const bool ok = withoutErrorExit(d, [&] { return XGetWindowAttributes(d, id, &a) && a.map_state == IsViewable; });
    if (!ok) continue;
    all.push_back(outline(a));
    if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) {
      // With the shadow the manager casts around it.
      Area around = outline(a);
      around = {around.x0 - kShadow, around.y0 - kShadow, around.x1 + kShadow, around.y1 + kShadow};
      if (Area hole = intersect(around, rect); !hole.empty()) holes.push_back(hole);
    } else {
      shown.emplace_back(id, a);
    }
  }
  if (holes.empty()) return;
  const Pixmap paper = wallpaper(d, s);
  std::optional<std::array<std::uint8_t, 4>> colour;
  for (const Area& hole : holes) {
    if (paper == None || !paintWallpaper(d, s, paper, hole, r, out)) {
      if (!colour) colour = desktopColour(d, s, all);
      fill(hole, *colour, r, out);
    }
    for (const auto& window : shown) {
      const std::uint32_t id = window.first;
      const XWindowAttributes& a = window.second;
      const Area part = intersect(outline(a), hole);
      if (part.empty()) continue;
      withoutErrorExit(d, [&] {
        return blitWindow(d, s, id, a, part.x0 - a.x, part.y0 - a.y, part.x1 - part.x0, part.y1 - part.y0, out,
                          part.x0 - r.x, part.y0 - r.y);
      });
    }
  }
}

}  // namespace

base::Result<BgraImage> captureScreenExcluding(std::uint32_t screen, const PixelRect& r,
                                               const std::vector<std::uint32_t>& excluded) {
  auto windows = topLevelWindows(screen);
  if (!windows) return base::fail(windows.error());
  Capturer& c = capturer();
  std::lock_guard<std::mutex> lock(c.m);
  Display* d = connection(c);
  if (!d) return base::fail("The X display cannot be opened.");
  const int s = static_cast<int>(screen);
  if (!c.redirected.count(s)) {
    // Automatic redirection keeps every top-level window's contents off screen, covered or not.
    XCompositeRedirectSubwindows(d, RootWindow(d, s), CompositeRedirectAutomatic);
    // The new storage starts empty: repaint the backgrounds and ask the owners to draw,
    // then give them a moment to do so.
    withoutErrorExit(d, [&] {
      for (std::uint32_t id : *windows) XClearArea(d, id, 0, 0, 0, 0, True);
      return true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.redirected.insert(s);
  }
  BgraImage out = blank(r);
  if (composited(d, s)) {
    composeUnder(d, s, r, *windows, excluded, out);
    return out;
  }
  paintDesktop(d, s, r, out);
  for (std::uint32_t id : *windows) {
    if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) continue;
    withoutErrorExit(d, [&] {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, id, &a) || a.map_state != IsViewable) return false;
      // The window's area with its border, in screen pixels, cut to the rectangle.
      const std::int64_t wx = a.x, wy = a.y, ww = a.width + 2 * a.border_width, wh = a.height + 2 * a.border_width;
      const std::int64_t x0 = std::max(wx, r.x), y0 = std::max(wy, r.y);
      const std::int64_t x1 = std::min(wx + ww, r.x + r.width), y1 = std::min(wy + wh, r.y + r.height);
      if (x0 >= x1 || y0 >= y1) return true;
      return blitWindow(d, s, id, a, x0 - wx, y0 - wy, x1 - x0, y1 - y0, out, x0 - r.x, y0 - r.y);
    });
  }
  return out;
}

}  // namespace platform::desktop::x11
