// A test peer: the session's clipboard manager. It owns CLIPBOARD_MANAGER and says
// "managing"; asked to save the clipboard (SAVE_TARGETS), it reads the owner's types that
// the request names, takes the clipboard with them, answers the request and prints
// "saved" and the types kept, in order. Exits when its standard input closes.
//   vexa-x11-clipboard-manager
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop/x11/x11_clipboard.hpp"

namespace pd = platform::desktop;

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::fprintf(stderr, "cannot open the display\n"), 1;
  auto board = pd::x11::X11Clipboard::open();
  if (!board) return std::fprintf(stderr, "no clipboard\n"), 1;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
  const Atom save = XInternAtom(d, "SAVE_TARGETS", False);
  XSetSelectionOwner(d, manager, w, CurrentTime);
  if (XGetSelectionOwner(d, manager) != w) return std::fprintf(stderr, "another manager runs\n"), 1;
  std::printf("managing\n");
  std::fflush(stdout);
  for (;;) {
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
    if (!XPending(d)) {
      poll(fds, 2, -1);
      if (fds[1].revents) return 0;
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != SelectionRequest || e.xselectionrequest.selection != manager) continue;
    const XSelectionRequestEvent r = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = manager;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    if (r.target == save) {
      std::vector<std::string> wanted;
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (r.property != None &&
          XGetWindowProperty(d, r.requestor, r.property, 0, 4096, False, XA_ATOM, &type, &format, &n, &after, &data) ==
              Success &&
          data && format == 32)
        for (unsigned long i = 0; i < n; ++i) {
          char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i]);
          if (name) wanted.emplace_back(name);
          if (name) XFree(name);
        }
      if (data) XFree(data);
      // No list: everything the owner has.
      auto items = board->items();
      pd::PasteboardItem kept;
      if (items && !items->empty())
        for (auto& pair : items->front().pairs)
          if (wanted.empty() || std::find(wanted.begin(), wanted.end(), pair.first) != wanted.end())
            kept.pairs.push_back(pair);
      board->writeObjects({kept});
      reply.property = r.property == None ? save : r.property;
      std::printf("saved");
      for (auto& [t, _] : kept.pairs) std::printf(" %s", t.c_str());
      std::printf("\n");
      std::fflush(stdout);
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }
}
