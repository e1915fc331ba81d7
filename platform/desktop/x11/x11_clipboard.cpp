#include "platform/desktop/x11/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/desktop/x11/x11_display.hpp"

namespace platform::desktop::x11 {

namespace {

using Clock = std::chrono::steady_clock;
// How long one conversion may take; an owner that never answers costs no more.
constexpr auto kConvertWait = std::chrono::milliseconds(1000);

}  // namespace

// All X work happens on one thread that owns the connection: it answers other clients'
// requests for what this process holds, counts ownership changes, and runs the calls of
// the pasteboard's users one at a time.
struct X11Clipboard::Impl {
  Display* d = nullptr;
  Window window = 0;
  int fixesEvent = 0;
  Atom clipboard = 0, targets = 0, timestamp = 0, multiple = 0, incr = 0, property = 0, atomPair = 0;
  int wake[2] = {-1, -1};
  std::thread thread;

  std::mutex lock;
  std::deque<std::function<void()>> calls;
  bool ending = false;
  int64_t count = 0;  // under `lock`

  // Thread-only state: what this process serves while it owns the clipboard.
  bool owning = false;
  std::vector<std::pair<Atom, std::string>> served;

  Atom atom(const std::string& name) { return XInternAtom(d, name.c_str(), False); }
  std::string name(Atom a) {
    char* n = XGetAtomName(d, a);
    std::string out = n ? n : "";
    if (n) XFree(n);
    return out;
  }

  void bump() {
    std::lock_guard<std::mutex> g(lock);
    ++count;
  }

  template <typename F>
  auto call(F&& f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto done = task->get_future();
    {
      std::lock_guard<std::mutex> g(lock);
      calls.emplace_back([task] { (*task)(); });
    }
    char b = 1;
    (void)!::write(wake[1], &b, 1);
    return done.get();
  }

  void run() {
    QuietErrors quiet(d);  // a requestor that went away is no reason to exit
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        handle(e);
      }
      std::deque<std::function<void()>> due;
      {
        std::lock_guard<std::mutex> g(lock);
        if (ending) break;
        due.swap(calls);
      }
      for (auto& c : due) c();
      if (!due.empty()) continue;
      XFlush(d);
      poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) {
        char buf[64];
        (void)!::read(wake[0], buf, sizeof buf);
      }
    }
  }

  void handle(XEvent& e) {
    if (e.type == fixesEvent + XFixesSelectionNotify) {
      auto* n = reinterpret_cast<XFixesSelectionNotifyEvent*>(&e);
      // Changes made here were counted when they were made.
      if (n->selection == clipboard && n->owner != window) bump();
    } else if (e.type == SelectionClear && e.xselectionclear.selection == clipboard) {
      owning = false;
      served.clear();
    } else if (e.type == SelectionRequest) {
      answer(e.xselectionrequest);
    }
  }

  bool serveOne(Window requestor, Atom target, Atom prop) {
    if (target == targets) {
      std::vector<Atom> list{targets, timestamp};
      for (auto& [type, _] : served) list.push_back(type);
      XChangeProperty(d, requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list.data()),
                      static_cast<int>(list.size()));
      return true;
    }
    for (auto& [type, data] : served) {
      if (type != target) continue;
      XChangeProperty(d, requestor, prop, target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      return true;
    }
    return false;
  }

  void answer(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    Atom prop = r.property == None ? r.target : r.property;  // obsolete clients name no property
    if (owning && r.selection == clipboard) {
      if (r.target == multiple) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* pairs = nullptr;
        if (XGetWindowProperty(d, r.requestor, prop, 0, 1 << 16, False, atomPair, &type, &format, &n, &after, &pairs) ==
                Success && pairs && format == 32) {
          auto* p = reinterpret_cast<Atom*>(pairs);
          for (unsigned long i = 0; i + 1 < n; i += 2)
            if (!serveOne(r.requestor, p[i], p[i + 1])) p[i + 1] = None;
          XChangeProperty(d, r.requestor, prop, atomPair, 32, PropModeReplace, pairs, static_cast<int>(n));
          reply.property = prop;
        }
        if (pairs) XFree(pairs);
      } else if (r.target == timestamp) {
        long t = CurrentTime;
        XChangeProperty(d, r.requestor, prop, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&t), 1);
        reply.property = prop;
      } else if (serveOne(r.requestor, r.target, prop)) {
        reply.property = prop;
      }
    }
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }

  // Waits for an event of one kind on the window, serving everything else meanwhile.
  bool waitFor(int type, Clock::time_point deadline, XEvent& out, const std::function<bool(const XEvent&)>& match) {
    for (;;) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == type && match(e)) {
          out = e;
          return true;
        }
        handle(e);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  // The whole property, deleted once read.
  std::optional<std::pair<Atom, std::string>> takeProperty() {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, property, 0, 0x1fffffff, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success)
      return std::nullopt;
    std::string bytes;
    if (data) {
      // Format-32 data comes as longs, whatever their size on this machine.
      std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      bytes.assign(reinterpret_cast<char*>(data), n * unit);
      if (format == 32 && sizeof(long) != 4) {
        std::string packed;
        for (unsigned long i = 0; i < n; ++i) {
          uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(data)[i]);
          packed.append(reinterpret_cast<char*>(&v), 4);
        }
        bytes = std::move(packed);
      }
      XFree(data);
    }
    return std::make_pair(type, std::move(bytes));
  }

  // The clipboard converted to one target, read through to the end of an incremental
  // transfer; nothing when the owner refuses or does not answer in time.
  std::optional<std::pair<Atom, std::string>> convert(Atom target) {
    XDeleteProperty(d, window, property);
    XConvertSelection(d, clipboard, target, property, window, CurrentTime);
    XEvent e;
    auto deadline = Clock::now() + kConvertWait;
    if (!waitFor(SelectionNotify, deadline, e, [&](const XEvent& x) {
          return x.xselection.selection == clipboard && x.xselection.target == target;
        }))
      return std::nullopt;
    if (e.xselection.property == None) return std::nullopt;
    auto first = takeProperty();
    if (!first || first->first != incr) return first;
    // Incremental: each new value of the property is the next chunk; an empty one ends it.
    std::string all;
    Atom type = None;
    for (;;) {
      XEvent p;
      if (!waitFor(PropertyNotify, Clock::now() + kConvertWait, p, [&](const XEvent& x) {
            return x.xproperty.window == window && x.xproperty.atom == property && x.xproperty.state == PropertyNewValue;
          }))
        return std::nullopt;
      auto chunk = takeProperty();
      if (!chunk) return std::nullopt;
      if (chunk->second.empty()) return std::make_pair(type, std::move(all));
      type = chunk->first;
      all += chunk->second;
    }
  }

  std::optional<std::vector<PasteboardItem>> read() {
    if (owning) {
      PasteboardItem item;
      for (auto& [type, data] : served) item.pairs.emplace_back(name(type), data);
      return std::vector<PasteboardItem>{item};
    }
    if (XGetSelectionOwner(d, clipboard) == None) return std::vector<PasteboardItem>{};
    auto list = convert(targets);
    if (!list || list->second.size() % 4) return std::vector<PasteboardItem>{};
    PasteboardItem item;
    for (std::size_t i = 0; i + 4 <= list->second.size(); i += 4) {
      uint32_t a = 0;
      std::memcpy(&a, list->second.data() + i, 4);
      Atom type = a;
      if (type == targets || type == timestamp || type == multiple || type == None) continue;
      std::string typeName = name(type);
      // Requests to the clipboard manager, not data.
      if (typeName == "SAVE_TARGETS" || typeName == "DELETE" || typeName == "INSERT_SELECTION" ||
          typeName == "INSERT_PROPERTY")
        continue;
      if (auto data = convert(type)) item.pairs.emplace_back(std::move(typeName), std::move(data->second));
    }
    return std::vector<PasteboardItem>{item};
  }

  void own(std::vector<std::pair<Atom, std::string>> data) {
    served = std::move(data);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    owning = XGetSelectionOwner(d, clipboard) == window;
    if (!owning) served.clear();
    bump();
  }
};

std::unique_ptr<X11Clipboard> X11Clipboard::open() {
  DisplayPtr dp = openDisplay();
  if (!dp) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->d = static_cast<Display*>(dp.get());
  int errorBase = 0;
  if (!XFixesQueryExtension(impl->d, &impl->fixesEvent, &errorBase)) return nullptr;
  if (pipe(impl->wake) != 0) return nullptr;
  Display* d = impl->d;
  impl->window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, impl->window, PropertyChangeMask);
  impl->clipboard = impl->atom("CLIPBOARD");
  impl->targets = impl->atom("TARGETS");
  impl->timestamp = impl->atom("TIMESTAMP");
  impl->multiple = impl->atom("MULTIPLE");
  impl->incr = impl->atom("INCR");
  impl->atomPair = impl->atom("ATOM_PAIR");
  impl->property = impl->atom("VEXA_CLIPBOARD");
  XFixesSelectSelectionInput(d, impl->window, impl->clipboard,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(d);
  dp.release();  // the thread's from now on
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Clipboard::~X11Clipboard() {
  {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->ending = true;
  }
  char b = 1;
  (void)!write(impl_->wake[1], &b, 1);
  impl_->thread.join();
  XCloseDisplay(impl_->d);
  close(impl_->wake[0]);
  close(impl_->wake[1]);
}

int64_t X11Clipboard::changeCount() {
  std::lock_guard<std::mutex> g(impl_->lock);
  return impl_->count;
}

std::optional<std::vector<PasteboardItem>> X11Clipboard::items() {
  return impl_->call([this] { return impl_->read(); });
}

void X11Clipboard::clearContents() {
  impl_->call([this] {
    impl_->served.clear();
    if (impl_->owning || XGetSelectionOwner(impl_->d, impl_->clipboard) != None) {
      // Taking the selection with nothing to serve, then letting it go, empties it.
      XSetSelectionOwner(impl_->d, impl_->clipboard, None, CurrentTime);
      impl_->owning = false;
    }
    impl_->bump();
  });
}

void X11Clipboard::writeObjects(const std::vector<PasteboardItem>& items) {
  impl_->call([&] {
    std::vector<std::pair<Atom, std::string>> data = impl_->served;
    // The clipboard holds one item: later items' types add to it, a repeated type keeps
    // its first data.
    for (const auto& item : items)
      for (const auto& [type, bytes] : item.pairs) {
        Atom a = impl_->atom(type);
        bool known = false;
        for (auto& [t, _] : data) known = known || t == a;
        if (!known) data.emplace_back(a, bytes);
      }
    impl_->own(std::move(data));
  });
}

}  // namespace platform::desktop::x11
