// A test peer: maps one top-level window of a solid colour at the given geometry, prints
// its id and a line feed, and exits when its standard input closes.
//   vexa-x11-colour-window <x> <y> <width> <height> <rrggbb>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 6) return std::fprintf(stderr, "usage: %s x y width height rrggbb\n", argv[0]), 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::fprintf(stderr, "cannot open the display\n"), 1;
  const unsigned long rgb = std::strtoul(argv[5], nullptr, 16);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = rgb;  // TrueColor 24-bit: the pixel is the RGB value
  attrs.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), std::atoi(argv[1]), std::atoi(argv[2]),
                           static_cast<unsigned>(std::atoi(argv[3])), static_cast<unsigned>(std::atoi(argv[4])), 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
  // Owned by this process, as window managers and the workspace read it.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(d, w, ExposureMask);
  XMapRaised(d, w);
  XEvent e;
  do XNextEvent(d, &e);
  while (e.type != Expose);
  std::printf("%lu\n", static_cast<unsigned long>(w));
  std::fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  XCloseDisplay(d);
  return 0;
}
