// The overlay on an X server: each window is an override-redirect X window (always above
// managed windows, no decorations) with a 32-bit visual when the server has one, drawn
// with cairo. Input comes from the windows' own button and motion events. The backend is
// pumped from the main queue: often while something animates, slowly otherwise, never
// when no window exists.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/desktop/x11/x11_display.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/backends.hpp"
#include "platform/overlay/canvas.hpp"
#include "platform/overlay/redraw.hpp"
#include "platform/overlay/ui.hpp"

namespace platform::overlay {

namespace {

using XWindow = ::Window;
using OverlayWindow = platform::overlay::Window;

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Errors from requests about windows that went away are expected; they must not end the
// process (Xlib's default handler exits). The round trip that collects them is only paid
// when a request was sent: an idle pump sends none.
struct QuietErrors {
  Display* d;
  int (*previous)(Display*, XErrorEvent*);
  unsigned long first;
  explicit QuietErrors(Display* d) : d(d), previous(XSetErrorHandler(ignoreErrors)), first(NextRequest(d)) {}
  ~QuietErrors() {
    if (NextRequest(d) != first) XSync(d, False);
    XSetErrorHandler(previous);
  }
};

bool anyAnimation(const Layer& layer) {
  if (layer.isHidden()) return false;
  if (layer.hasAnimations()) return true;
  if (layer.mask() && anyAnimation(*layer.mask())) return true;
  return std::any_of(layer.sublayers().begin(), layer.sublayers().end(), [](auto& l) { return anyAnimation(*l); });
}

bool anyAnimation(const View& view) {
  if (view.isHidden()) return false;
  if (anyAnimation(*view.layer())) return true;
  return std::any_of(view.subviews().begin(), view.subviews().end(), [](auto& v) { return anyAnimation(*v); });
}

// The window's only motion is its content view fading in and out (a breathing glow) over
// a clear window.
bool onlyContentFades(const OverlayWindow& window) {
  const auto& view = window.contentView();
  if (!view || view->isHidden()) return false;
  const Layer& layer = *view->layer();
  if (layer.isHidden() || !layer.hasAnimations()) return false;
  for (const auto& key : layer.animationKeys()) {
    if (const Animation* a = layer.animation(key); !a || a->keyPath != "opacity") return false;
  }
  if (layer.mask() && anyAnimation(*layer.mask())) return false;
  auto moves = [](const auto& list) { return std::any_of(list.begin(), list.end(), [](auto& x) { return anyAnimation(*x); }); };
  if (moves(layer.sublayers()) || moves(view->subviews())) return false;
  return window.backgroundColor().resolve(window.effectiveAppearance()).a <= 0;
}

// The least alpha a pixel of the content needs to stay at least faint (26) once faded to
// `opacity`; 256 when none does.
int keptAlpha(double opacity) {
  if (!(opacity > 0)) return 256;
  opacity = std::min(opacity, 1.0);
  for (int a = 26; a < 256; ++a) {
    if (a * opacity >= 25.5) return a;
  }
  return 256;
}

// The rectangles covering the pixels `kept(row, col)` accepts, rows that repeat the one above
// joined into taller rectangles.
template <typename Kept>
std::vector<XRectangle> region(int w, int h, Kept kept) {
  std::vector<XRectangle> rects;
  std::size_t above = 0, aboveEnd = 0;  // the previous row's rectangles
  for (int row = 0; row < h; ++row) {
    std::size_t begin = rects.size();
    int col = 0;
    while (col < w) {
      while (col < w && !kept(row, col)) ++col;
      int start = col;
      while (col < w && kept(row, col)) ++col;
      if (col > start) rects.push_back({short(start), short(row), static_cast<unsigned short>(col - start), 1});
    }
    std::size_t n = rects.size() - begin;
    bool repeats = row > 0 && n == aboveEnd - above && n > 0 &&
                   std::equal(rects.begin() + long(begin), rects.end(), rects.begin() + long(above),
                              [](const XRectangle& p, const XRectangle& q) { return p.x == q.x && p.width == q.width; });
    if (repeats && rects[above].y + rects[above].height == row) {
      for (std::size_t i = above; i < aboveEnd; ++i) ++rects[i].height;
      rects.resize(begin);
    } else {
      above = begin;
      aboveEnd = rects.size();
    }
  }
  return rects;
}

class X11Ui final : public Ui {
 public:
  explicit X11Ui(Display* d) : d_(d) {
    screen_ = DefaultScreen(d_);
    root_ = RootWindow(d_, screen_);
    XVisualInfo tmpl{};
    tmpl.screen = screen_;
    tmpl.depth = 32;
    tmpl.c_class = TrueColor;
    int n = 0;
    if (XVisualInfo* infos = XGetVisualInfo(d_, VisualScreenMask | VisualDepthMask | VisualClassMask, &tmpl, &n)) {
      if (n > 0) {
        visual_ = infos[0].visual;
        depth_ = 32;
      }
      XFree(infos);
    }
    if (!visual_) {
      visual_ = DefaultVisual(d_, screen_);
      depth_ = DefaultDepth(d_, screen_);
      colormap_ = DefaultColormap(d_, screen_);
    } else {
      colormap_ = XCreateColormap(d_, root_, visual_, AllocNone);
    }
    int eventBase = 0, errorBase = 0;
    hasShape_ = XShapeQueryExtension(d_, &eventBase, &errorBase);
    hasFixes_ = XFixesQueryExtension(d_, &eventBase, &errorBase);
  }

  bool isHeadless() const override { return false; }

  std::vector<Screen> screens() const override {
    double w = DisplayWidth(d_, screen_), h = DisplayHeight(d_, screen_);
    Screen s{{0, 0, w, h}, {0, 0, w, h}, 1};
    // The work area, when a window manager publishes one (top-left origin there).
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, root_, XInternAtom(d_, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success && data) {
      if (format == 32 && count >= 4) {
        auto* v = reinterpret_cast<long*>(data);
        s.visibleFrame = {double(v[0]), h - double(v[1] + v[3]), double(v[2]), double(v[3])};
      }
      XFree(data);
    }
    return {s};
  }

  Point mouseLocation() const override {
    XWindow rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d_, root_, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    return toScreen(rx, ry);
  }

  std::int64_t createWindow(OverlayWindow& window) override {
    QuietErrors quiet(d_);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.colormap = colormap_;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                   ExposureMask;
    Rect f = window.frame();
    auto [x, y, w, h] = toX(f);
    XWindow xw = XCreateWindow(d_, root_, x, y, w, h, 0, depth_, InputOutput, visual_,
                               CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &a);
    if (!xw) return 0;
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(d_, xw, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom type = XInternAtom(d_, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    XChangeProperty(d_, xw, XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    windows_[xw] = Entry{&window, {}, {}, 0, 0};
    return static_cast<std::int64_t>(xw);
  }

  void destroyWindow(OverlayWindow& window) override {
    auto it = find(window);
    if (it == windows_.end()) return;
    QuietErrors quiet(d_);
    it->second.target.reset();
    XDestroyWindow(d_, it->first);
    windows_.erase(it);
  }

  void windowOrdered(OverlayWindow& window, bool visible) override {
    Ui::windowOrdered(window, visible);
    auto it = find(window);
    if (it == windows_.end()) return;
    QuietErrors quiet(d_);
    if (visible) {
      apply(it->first, window);
      XMapWindow(d_, it->first);
      it->second.wholeNext = true;
      draw(it->first, it->second);
    } else {
      XUnmapWindow(d_, it->first);
    }
    restack();
    schedule();
  }

  void windowsReordered() override {}

  void windowChanged(OverlayWindow& window) override {
    auto it = find(window);
    if (it == windows_.end()) return;
    QuietErrors quiet(d_);
    apply(it->first, window);
    schedule();
  }

  void setNeedsDisplay(OverlayWindow&) override { schedule(); }

  void displayNow(OverlayWindow& window) override {
    auto it = find(window);
    if (it == windows_.end() || !window.isVisible()) return;
    QuietErrors quiet(d_);
    draw(it->first, it->second);
  }

 private:
  struct Entry {
    OverlayWindow* window;
    Rect placed;  // where the X window was last put
    std::vector<XRectangle> shape;
    double opacity;
    int ignoresMouse;  // 0 unknown, 1 no, 2 yes
    // Kept between frames: a fresh one per frame set up and tore down shared memory with
    // the server each time, most of the cost of a breathing glow.
    std::shared_ptr<cairo_surface_t> target;
    // The pixels last sent, so a frame only sends the rows that changed.
    std::shared_ptr<cairo_surface_t> shown;
    bool wholeNext = false;  // the server lost the window's pixels (mapped)
    XRectangle lost{};       // and where it lost some since (exposed)
    // A fading window without a compositor: its content at full strength, drawn once per
    // change; each frame only moves the shape's faint edge.
    std::shared_ptr<cairo_surface_t> full;
    std::uint64_t fadedCount = ~0ull;
    int fadedAlpha = -1;
    std::map<int, std::vector<XRectangle>> regions;  // the shape for each least alpha kept
  };

  std::map<XWindow, Entry>::iterator find(const OverlayWindow& w) {
    return std::find_if(windows_.begin(), windows_.end(), [&](auto& e) { return e.second.window == &w; });
  }

  double rootHeight() const { return DisplayHeight(d_, screen_); }
  Point toScreen(int x, int y) const { return {double(x), rootHeight() - y}; }
  struct XRect {
    int x, y;
    unsigned w, h;
  };
  XRect toX(Rect f) const {
    int w = std::max(1, int(std::lround(f.width))), h = std::max(1, int(std::lround(f.height)));
    return {int(std::lround(f.x)), int(std::lround(rootHeight() - f.y - f.height)), unsigned(w), unsigned(h)};
  }

  // Position, size, opacity and input region.
  void apply(XWindow xw, OverlayWindow& window) {
    Entry& e = windows_[xw];
    Rect f = window.frame();
    if (!(e.placed == f)) {
      auto [x, y, w, h] = toX(f);
      XMoveResizeWindow(d_, xw, x, y, w, h);
      if (e.placed.width != f.width || e.placed.height != f.height) window.setNeedsDisplay();
      e.placed = f;
    }
    if (e.opacity != window.alphaValue()) {
      e.opacity = window.alphaValue();
      auto v = static_cast<unsigned long>(std::lround(e.opacity * 0xffffffffu));
      XChangeProperty(d_, xw, XInternAtom(d_, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&v), 1);
    }
    int ignores = window.ignoresMouseEvents() ? 2 : 1;
    if (hasFixes_ && e.ignoresMouse != ignores) {
      e.ignoresMouse = ignores;
      // An empty input region lets clicks fall through to what is below.
      XserverRegion region = ignores == 2 ? XFixesCreateRegion(d_, nullptr, 0) : None;
      XFixesSetWindowShapeRegion(d_, xw, ShapeInput, 0, 0, region);
      if (region) XFixesDestroyRegion(d_, region);
    }
  }

  // Keeps our windows in the model's order, front first.
  void restack() {
    std::vector<XWindow> order;
    for (auto& w : windowsOnScreen()) {
      if (auto it = find(*w); it != windows_.end()) order.push_back(it->first);
    }
    if (order.size() > 1) XRestackWindows(d_, order.data(), int(order.size()));
    if (!order.empty()) XRaiseWindow(d_, order.front());
    if (order.size() > 1) XRestackWindows(d_, order.data(), int(order.size()));
  }

  // Asked at most once a second: a round trip each frame was much of what an idle glow
  // cost, and a compositor that comes or goes is seen within the second.
  bool compositing() {
    if (!compositorAtom_) {
      std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
      compositorAtom_ = XInternAtom(d_, name.c_str(), False);
    }
    const auto now = std::chrono::steady_clock::now();
    if (compositorAskedAt_ && now - *compositorAskedAt_ < std::chrono::seconds(1)) return composited_;
    compositorAskedAt_ = now;
    composited_ = XGetSelectionOwner(d_, compositorAtom_) != None;
    return composited_;
  }

  // The first and one past the last row where two same-sized images differ; {0, 0} when equal.
  static std::pair<int, int> changedRows(cairo_surface_t* a, cairo_surface_t* b) {
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    int stride = cairo_image_surface_get_stride(a);
    if (!b || cairo_image_surface_get_width(b) != w || cairo_image_surface_get_height(b) != h ||
        cairo_image_surface_get_stride(b) != stride) {
      return {0, h};
    }
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    const std::size_t bytes = std::size_t(w) * 4;
    auto same = [&](int row) { return std::memcmp(pa + std::size_t(row) * stride, pb + std::size_t(row) * stride, bytes) == 0; };
    int top = 0;
    while (top < h && same(top)) ++top;
    if (top == h) return {0, 0};
    int bottom = h;
    while (bottom > top && same(bottom - 1)) --bottom;
    return {top, bottom};
  }

  void draw(XWindow xw, Entry& e) { draw(xw, e, compositing()); }

  void draw(XWindow xw, Entry& e, bool composited) {
    OverlayWindow& window = *e.window;
    auto [x, y, w, h] = toX(window.frame());
    (void)x;
    (void)y;
    if ((!composited || depth_ != 32) && hasShape_ && onlyContentFades(window)) return drawFaded(xw, e, int(w), int(h));
    e.full.reset();
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    cairo_t* cr = cairo_create(image);
    renderWindow(cr, window, 1, UptimeClock::now());
    cairo_destroy(cr);
    cairo_surface_flush(image);
    if (!composited || depth_ != 32) {
      flatten(image);
      if (hasShape_) updateShape(xw, e, image);
    }
    // An exposure or a new target sends everything; otherwise only what differs from the
    // last frame (a breathing glow often renders the same pixels again).
    auto [top, bottom] =
        e.target && !e.wholeNext && !e.lost.width ? changedRows(image, e.shown.get()) : std::pair{0, int(h)};
    e.wholeNext = false;
    e.lost = {};
    if (!e.target) {
      e.target.reset(cairo_xlib_surface_create(d_, xw, visual_, int(w), int(h)), cairo_surface_destroy);
    } else {
      cairo_xlib_surface_set_size(e.target.get(), int(w), int(h));
    }
    if (bottom > top) {
      cairo_surface_t* target = e.target.get();
      cairo_t* out = cairo_create(target);
      cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
      cairo_rectangle(out, 0, top, w, bottom - top);
      cairo_clip(out);
      cairo_set_source_surface(out, image, 0, 0);
      cairo_paint(out);
      cairo_destroy(out);
      cairo_surface_flush(target);
      XFlush(d_);
    }
    e.shown.reset(image, cairo_surface_destroy);
  }

  // Without a compositor a faded pixel is shown at full strength or left out (flatten), so
  // fading the content only changes which of its pixels the shape keeps.
  void drawFaded(XWindow xw, Entry& e, int w, int h) {
    OverlayWindow& window = *e.window;
    const std::uint64_t count = detail::changeCount();
    auto renderFull = [&] {
      std::shared_ptr<cairo_surface_t> image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
      cairo_t* cr = cairo_create(image.get());
      renderWindow(cr, window, 1, UptimeClock::now(), 1.0);
      cairo_destroy(cr);
      cairo_surface_flush(image.get());
      return image;
    };
    bool current = e.target && !e.wholeNext && e.full && e.shown && cairo_image_surface_get_width(e.full.get()) == w &&
                   cairo_image_surface_get_height(e.full.get()) == h;
    std::shared_ptr<cairo_surface_t> fresh;
    if (current && e.fadedCount != count) {
      // Something changed somewhere (a clock ticking in another window): this one is
      // drawn again only if its own content differs.
      fresh = renderFull();
      current = changedRows(fresh.get(), e.full.get()) == std::pair{0, 0};
      e.fadedCount = count;
    }
    if (!current) {
      e.full = fresh ? fresh : renderFull();
      cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(image)) * h;
      std::memcpy(cairo_image_surface_get_data(image), cairo_image_surface_get_data(e.full.get()), bytes);
      cairo_surface_mark_dirty(image);
      flatten(image);
      if (!e.target) {
        e.target.reset(cairo_xlib_surface_create(d_, xw, visual_, w, h), cairo_surface_destroy);
      } else {
        cairo_xlib_surface_set_size(e.target.get(), w, h);
      }
      cairo_t* out = cairo_create(e.target.get());
      cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(out, image, 0, 0);
      cairo_paint(out);
      cairo_destroy(out);
      cairo_surface_flush(e.target.get());
      e.shown.reset(image, cairo_surface_destroy);
      e.wholeNext = false;
      e.lost = {};
      e.fadedCount = count;
      e.fadedAlpha = -1;
      e.regions.clear();
    } else if (e.lost.width) {
      // A grown shape uncovers pixels the server did not keep: sent again from the copy.
      cairo_t* out = cairo_create(e.target.get());
      cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
      cairo_rectangle(out, e.lost.x, e.lost.y, e.lost.width, e.lost.height);
      cairo_clip(out);
      cairo_set_source_surface(out, e.shown.get(), 0, 0);
      cairo_paint(out);
      cairo_destroy(out);
      cairo_surface_flush(e.target.get());
      e.lost = {};
    }
    const int least = keptAlpha(window.contentView()->layer()->presentationOpacity(UptimeClock::now()));
    if (least != e.fadedAlpha) {
      e.fadedAlpha = least;
      auto known = e.regions.find(least);
      if (known == e.regions.end()) {
        const unsigned char* data = cairo_image_surface_get_data(e.full.get());
        const int stride = cairo_image_surface_get_stride(e.full.get());
        known = e.regions.emplace(least, region(w, h, [&](int row, int col) {
                                    const auto* px = reinterpret_cast<const std::uint32_t*>(data + std::size_t(row) * stride);
                                    return int(px[col] >> 24) >= least;
                                  })).first;
      }
      setShape(xw, e, known->second);
    }
    XFlush(d_);
  }

  // Without a compositor nothing blends a window with what lies below: faint pixels are
  // left out and the rest drawn at full strength, rather than darkened towards black.
  static void flatten(cairo_surface_t* image) {
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    // Gradients repeat the same pixel along runs; the last answer is kept.
    std::uint32_t lastIn = 0xff000000u, lastOut = 0xff000000u;
    for (int row = 0; row < h; ++row) {
      auto* px = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * stride);
      for (int col = 0; col < w; ++col) {
        std::uint32_t v = px[col], a = v >> 24;
        if (a == 255) continue;
        if (a < 26) {
          px[col] = 0;
          continue;
        }
        if (v != lastIn) {
          auto un = [a](std::uint32_t c) { return std::min(255u, (c * 255 + a / 2) / a); };
          lastIn = v;
          lastOut = 0xff000000u | (un((v >> 16) & 0xff) << 16) | (un((v >> 8) & 0xff) << 8) | un(v & 0xff);
        }
        px[col] = lastOut;
      }
    }
    cairo_surface_mark_dirty(image);
  }

  // The window's shape leaves out its transparent pixels (rounded corners stay round).
  void updateShape(XWindow xw, Entry& e, cairo_surface_t* image) {
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    setShape(xw, e, region(w, h, [&](int row, int col) {
               return (reinterpret_cast<const std::uint32_t*>(data + std::size_t(row) * stride)[col] >> 24) != 0;
             }));
  }

  void setShape(XWindow xw, Entry& e, std::vector<XRectangle> rects) {
    auto same = [](const std::vector<XRectangle>& a, const std::vector<XRectangle>& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const XRectangle& p, const XRectangle& q) {
               return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
             });
    };
    if (same(rects, e.shape) && !e.shape.empty()) return;
    e.shape = std::move(rects);
    XShapeCombineRectangles(d_, xw, ShapeBounding, 0, 0, e.shape.data(), int(e.shape.size()), ShapeSet, Unsorted);
  }

  void schedule() {
    if (desktop::x11::displayLost(d_)) return;
    if (pending_ && !pending_.hasStarted()) return;
    pending_ = Queue::main().asyncAfter(std::chrono::milliseconds(1), [this] { pump(); });
  }

  ::Cursor cursorShape(overlay::Cursor c) {
    unsigned shape = c == overlay::Cursor::openHand ? XC_hand1 : c == overlay::Cursor::closedHand ? XC_fleur
                     : c == overlay::Cursor::pointingHand ? XC_hand2 : XC_left_ptr;
    auto it = cursors_.find(shape);
    if (it != cursors_.end()) return it->second;
    return cursors_[shape] = XCreateFontCursor(d_, shape);
  }

  void pump() {
    // A server that went away takes the windows with it: nothing is drawn or polled again.
    if (desktop::x11::displayLost(d_)) return;
    QuietErrors quiet(d_);
    while (XPending(d_)) {
      XEvent ev;
      XNextEvent(d_, &ev);
      handle(ev);
    }
    bool animating = false;
    auto visible = windowsOnScreen();
    std::uint64_t count = detail::changeCount();
    // After a change every window is drawn; otherwise only those whose layers animate.
    bool all = count != drawnCount_ || exposed_;
    drawnCount_ = count;
    exposed_ = false;
    int composited = -1;  // asked once per frame, not per window
    bool onlyEdges = true;  // every moving window only fades, drawn without a compositor
    for (auto& w : visible) {
      bool moving = w->contentView() && anyAnimation(*w->contentView());
      animating = animating || moving;
      if (!all && !moving) continue;
      if (auto it = find(*w); it != windows_.end()) {
        apply(it->first, *w);
        if (composited < 0) composited = compositing();
        draw(it->first, it->second, composited == 1);
      }
      if (moving && (composited != 0 || !onlyContentFades(*w))) onlyEdges = false;
    }
    if (windows_.empty() || desktop::x11::displayLost(d_)) return;
    // Quick while something moves, a few times a second otherwise (input and timers). A
    // fade without a compositor only moves its shape's edge a step at a time: the slower
    // rate shows a breath as smoothly and wakes the process a third less often.
    auto next = animating && !onlyEdges ? std::chrono::milliseconds(33) : std::chrono::milliseconds(50);
    pending_ = Queue::main().asyncAfter(next, [this] { pump(); });
  }

  void handle(const XEvent& ev) {
    switch (ev.type) {
      case Expose:
        exposed_ = true;
        if (auto it = windows_.find(ev.xexpose.window); it != windows_.end()) {
          XRectangle& lost = it->second.lost;
          const XExposeEvent& x = ev.xexpose;
          if (!lost.width) {
            lost = {short(x.x), short(x.y), static_cast<unsigned short>(x.width), static_cast<unsigned short>(x.height)};
          } else {
            int x0 = std::min<int>(lost.x, x.x), y0 = std::min<int>(lost.y, x.y);
            int x1 = std::max<int>(lost.x + lost.width, x.x + x.width), y1 = std::max<int>(lost.y + lost.height, x.y + x.height);
            lost = {short(x0), short(y0), static_cast<unsigned short>(x1 - x0), static_cast<unsigned short>(y1 - y0)};
          }
        }
        break;
      case ButtonPress:
        if (ev.xbutton.button == Button1) {
          buttonDown_ = true;
          deliverMouse(MouseEvent::Kind::down, toScreen(ev.xbutton.x_root, ev.xbutton.y_root));
          updateCursor(ev.xbutton.window);
        }
        break;
      case ButtonRelease:
        if (ev.xbutton.button == Button1) {
          buttonDown_ = false;
          deliverMouse(MouseEvent::Kind::up, toScreen(ev.xbutton.x_root, ev.xbutton.y_root));
          updateCursor(ev.xbutton.window);
        }
        break;
      case MotionNotify:
        deliverMouse(buttonDown_ ? MouseEvent::Kind::dragged : MouseEvent::Kind::moved,
                     toScreen(ev.xmotion.x_root, ev.xmotion.y_root));
        updateCursor(ev.xmotion.window);
        break;
      case EnterNotify:
      case LeaveNotify:
        if (!buttonDown_) deliverMouse(MouseEvent::Kind::moved, toScreen(ev.xcrossing.x_root, ev.xcrossing.y_root));
        break;
      default:
        break;
    }
  }

  void updateCursor(XWindow xw) {
    if (windows_.count(xw)) XDefineCursor(d_, xw, cursorShape(currentCursor()));
  }

  Display* d_;
  int screen_ = 0;
  XWindow root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  Colormap colormap_ = 0;
  bool hasShape_ = false;
  bool hasFixes_ = false;
  std::map<XWindow, Entry> windows_;
  std::map<unsigned, ::Cursor> cursors_;
  DelayedWork pending_;
  Atom compositorAtom_ = None;
  std::optional<std::chrono::steady_clock::time_point> compositorAskedAt_;
  bool composited_ = false;
  std::uint64_t drawnCount_ = ~0ull;
  bool exposed_ = false;
  bool buttonDown_ = false;
};

}  // namespace

std::unique_ptr<Ui> makeX11Ui() {
  auto display = desktop::x11::openDisplay();
  if (!display) return nullptr;
  return std::make_unique<X11Ui>(static_cast<Display*>(display.release()));
}

}  // namespace platform::overlay
