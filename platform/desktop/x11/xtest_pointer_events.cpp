#include "platform/desktop/x11/xtest_pointer_events.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/desktop/x11/x11_display.hpp"

namespace platform::desktop::x11 {
namespace {

bool hasXTest(Display* d) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(d, &event, &error, &major, &minor) == True;
}

// The shared source: made once, never closed. Null when the server refused.
Display* sharedSource() {
  static Display* source = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    DisplayPtr d = openDisplay();
    if (d && hasXTest(static_cast<Display*>(d.get()))) source = static_cast<Display*>(d.release());
  });
  return source;
}

// The protocol carries positions in 16 bits: a far-off value would wrap to some other
// spot, so it is held to the screen's edge instead.
int toPixel(double v, int extent) {
  const double r = std::floor(v);
  return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(std::max(extent, 1) - 1)));
}

bool postOn(Display* d, const PointerEvent& e) {
  const int screen = DefaultScreen(d);
  // The root's size now, not the one at connection time: the shared source lives on
  // across screen resizes.
  Window root = 0;
  int rx = 0, ry = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, RootWindow(d, screen), &root, &rx, &ry, &width, &height, &border, &depth)) return false;
  const int x = toPixel(e.x, static_cast<int>(width));
  const int y = toPixel(e.y, static_cast<int>(height));
  if (!XTestFakeMotionEvent(d, screen, x, y, CurrentTime)) return false;
  if (e.kind == PointerEvent::Kind::scrollWheelLines && e.wheelDelta != 0) {
    const unsigned button = e.wheelDelta > 0 ? 4 : 5;
    const long long lines = std::llabs(static_cast<long long>(e.wheelDelta));
    const int clicks = static_cast<int>(std::min<long long>(lines, XTestPointerEvents::kMaxWheelClicks));
    for (int i = 0; i < clicks; ++i) {
      if (!XTestFakeButtonEvent(d, button, True, CurrentTime) || !XTestFakeButtonEvent(d, button, False, CurrentTime))
        return false;
    }
  }
  // Synchronous: the call returns once the server has taken the events.
  XSync(d, False);
  return true;
}

}  // namespace

bool XTestPointerEvents::isTrusted() {
  DisplayPtr d = openDisplay();
  return d && hasXTest(static_cast<Display*>(d.get()));
}

bool XTestPointerEvents::post(const PointerEvent& event) {
  if (Display* source = sharedSource()) {
    static std::mutex m;  // one connection, used from any thread
    std::lock_guard<std::mutex> lock(m);
    return postOn(source, event);
  }
  // No shared source: the event goes out on a connection of its own.
  DisplayPtr d = openDisplay();
  if (!d || !hasXTest(static_cast<Display*>(d.get()))) return false;
  return postOn(static_cast<Display*>(d.get()), event);
}

}  // namespace platform::desktop::x11
