// A test peer: a clipboard owner that is slow or dies. It owns CLIPBOARD with TYPES types
// ("application/x-vexa-0", ...), each SIZE bytes of its own numbered lines, says "owned",
// and answers requests one at a time, as a busy single-threaded toolkit does: TARGETS after
// TARGETS_MS, every other type after ANSWER_MS. Values above 64 KiB go out in pieces; with
// DIE_AFTER set it exits in the middle, once it has sent that many pieces. Exits when its
// standard input closes. With TYPES "text" it owns a text of SIZE bytes, most of it past
// Latin-1, in the forms a toolkit offers: UTF8_STRING and "text/plain;charset=utf-8" answered
// at once, and legacy forms of its own (COMPOUND_TEXT, TEXT, STRING, "text/plain": "legacy"
// and the type's name) after ANSWER_MS.
//   vexa-x11-slow-clipboard-owner TARGETS_MS ANSWER_MS TYPES SIZE [DIE_AFTER]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPiece = 64 * 1024;

struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  const std::string* data;
  std::size_t offset;
};

int ignore(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return std::fprintf(stderr, "usage: TARGETS_MS ANSWER_MS TYPES SIZE [DIE_AFTER]\n"), 2;
  const auto targetsDelay = std::chrono::milliseconds(std::atoi(argv[1]));
  const auto answerDelay = std::chrono::milliseconds(std::atoi(argv[2]));
  const int count = std::atoi(argv[3]);
  const std::size_t size = std::strtoull(argv[4], nullptr, 10);
  const long dieAfter = argc > 5 ? std::atol(argv[5]) : -1;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::fprintf(stderr, "cannot open the display\n"), 1;
  XSetErrorHandler(ignore);  // a requestor that has gone is no reason to exit
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  std::vector<Atom> types;
  std::vector<std::string> data;
  std::vector<bool> slow;
  if (std::string(argv[3]) == "text") {
    std::string text;
    char line[48];
    for (std::size_t n = 0;; ++n) {
      std::snprintf(line, sizeof line, "\xe7\xac\xac%09zu\xe8\xa1\x8c\xe3\x80\x82\n", n);  // 第…行。
      if (text.size() + std::strlen(line) > size) break;
      text += line;
    }
    for (const char* name : {"UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING", "text/plain;charset=utf-8", "text/plain"}) {
      types.push_back(XInternAtom(d, name, False));
      const bool utf8 = std::strcmp(name, "UTF8_STRING") == 0 || std::strcmp(name, "text/plain;charset=utf-8") == 0;
      data.push_back(utf8 ? text : std::string("legacy ") + name);
      slow.push_back(!utf8);
    }
  }
  for (int i = 0; i < count; ++i) {
    types.push_back(XInternAtom(d, ("application/x-vexa-" + std::to_string(i)).c_str(), False));
    std::string text;
    char line[32];
    for (std::size_t n = 0; text.size() < size; ++n) {
      std::snprintf(line, sizeof line, "%d:%09zu\n", i, n);
      text += line;
    }
    text.resize(size);
    data.push_back(std::move(text));
    slow.push_back(true);
  }
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  if (XGetSelectionOwner(d, clipboard) != w) return std::fprintf(stderr, "could not take the clipboard\n"), 1;
  std::printf("owned\n");
  std::fflush(stdout);
  std::vector<Transfer> transfers;
  long pieces = 0;
  auto send = [&](Transfer& t) {
    const std::size_t n = std::min(kPiece, t.data->size() - t.offset);
    XChangeProperty(d, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), static_cast<int>(n));
    t.offset += n;
    XFlush(d);
    if (dieAfter >= 0 && ++pieces >= dieAfter) _exit(0);
    return n > 0;
  };
  for (;;) {
    if (!XPending(d)) {
      pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
      poll(fds, 2, -1);
      if (fds[1].revents) return 0;
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
      for (auto it = transfers.begin(); it != transfers.end(); ++it)
        if (it->requestor == e.xproperty.window && it->property == e.xproperty.atom) {
          if (!send(*it)) transfers.erase(it);
          break;
        }
      continue;
    }
    if (e.type != SelectionRequest) continue;
    const XSelectionRequestEvent r = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    const Atom property = r.property == None ? r.target : r.property;
    if (r.target == targets) {
      std::this_thread::sleep_for(targetsDelay);
      std::vector<Atom> list{targets};
      list.insert(list.end(), types.begin(), types.end());
      XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      reply.property = property;
    } else {
      for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] != r.target) continue;
        if (slow[i]) std::this_thread::sleep_for(answerDelay);
        if (data[i].size() <= kPiece) {
          XChangeProperty(d, r.requestor, property, types[i], 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data[i].data()), static_cast<int>(data[i].size()));
        } else {
          XSelectInput(d, r.requestor, PropertyChangeMask);
          long total = static_cast<long>(data[i].size());
          XChangeProperty(d, r.requestor, property, incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&total),
                          1);
          transfers.push_back(Transfer{r.requestor, property, types[i], &data[i], 0});
        }
        reply.property = property;
      }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }
}
