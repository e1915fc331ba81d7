#include "platform/desktop/x11/x11_display.hpp"

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform::desktop::x11 {

namespace {

// Connections that outlive their server, and those whose server has gone.
std::mutex survivingLock;
std::set<Display*>& surviving() {
  static auto* displays = new std::set<Display*>();
  return *displays;
}
std::set<Display*>& lost() {
  static auto* displays = new std::set<Display*>();
  return *displays;
}
XIOErrorHandler previousIOHandler = nullptr;

// Xlib's own handler prints and exits; for ours the exit handler below comes next.
int ioErrorOrPrevious(Display* d) {
  {
    std::lock_guard<std::mutex> g(survivingLock);
    if (surviving().count(d)) return 0;
  }
  return previousIOHandler ? previousIOHandler(d) : 0;
}

void markLost(Display* d, void*) {
  bool first = false;
  {
    std::lock_guard<std::mutex> g(survivingLock);
    first = lost().insert(d).second;
  }
  if (first) std::fprintf(stderr, "X connection to %s lost\n", DisplayString(d));
}

}  // namespace

void survivesServerLoss(void* display) {
  if (!display) return;
  static std::once_flag once;
  std::call_once(once, [] { previousIOHandler = XSetIOErrorHandler(ioErrorOrPrevious); });
  auto* d = static_cast<Display*>(display);
  {
    std::lock_guard<std::mutex> g(survivingLock);
    surviving().insert(d);
    lost().erase(d);
  }
  XSetIOErrorExitHandler(d, markLost, nullptr);
}

bool displayLost(void* display) {
  auto* d = static_cast<Display*>(display);
  {
    std::lock_guard<std::mutex> g(survivingLock);
    if (lost().count(d)) return true;
  }
  // A server that has gone hangs up the socket before Xlib next reads from it.
  pollfd p{ConnectionNumber(d), POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) return false;
  markLost(d, nullptr);
  return true;
}

void closeDisplay(void* display) {
  if (!display) return;
  auto* d = static_cast<Display*>(display);
  XCloseDisplay(d);
  // Forgotten after closing: Xlib may give the address to the next connection.
  std::lock_guard<std::mutex> g(survivingLock);
  surviving().erase(d);
  lost().erase(d);
}

void DisplayCloser::operator()(void* display) const { closeDisplay(display); }

DisplayPtr openDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return DisplayPtr();
  DisplayPtr display(XOpenDisplay(name));
  survivesServerLoss(display.get());
  return display;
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
