#include "platform/desktop/x11/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "base/utf.hpp"
#include "platform/desktop/x11/x11_display.hpp"
#include "platform/desktop/x11/x11_text_forms.hpp"

namespace platform::desktop::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a read the caller waits for may take per step (the owner's answer, then each
// piece of an incremental transfer); an owner that never answers costs no more.
constexpr auto kConvertWait = 1000ms;
// Larger values go out in pieces of this size (an incremental transfer); never above the
// server's request limit.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// How long a hand-off to the clipboard manager waits for it while it reads nothing, and
// at most.
constexpr auto kHandOffQuiet = 1s;
constexpr auto kHandOffLimit = 60s;
// How long the window of an ended fetch is kept.
constexpr auto kRetireAfter = 5s;
// A requestor that stops taking pieces for this long is given up.
constexpr auto kSendIdle = 30s;
// Toolkits make the legacy forms of non-ASCII text slowly (GTK: seconds for a few
// megabytes, its application stalled meanwhile). They get as long as the text itself
// took, within these bounds; what is not whole by then is made here from the text.
constexpr auto kRemadeAfterAtLeast = 100ms;
constexpr auto kRemadeAfterAtMost = 500ms;
// Past this many characters beyond ASCII a legacy form is made here without asking: GTK
// takes about 1 us a character for STRING, TEXT and COMPOUND_TEXT together, and 15 us
// for "text/plain", which escapes each one.
constexpr std::size_t kLegacyByOwner = 1000000;
constexpr std::size_t kEscapedByOwner = 20000;

// One target's data as this process holds it: still arriving from another owner, read, or
// refused. Format-32 data is held as packed 32-bit units.
struct Cell {
  enum class State { pending, ready, failed };
  State state = State::pending;
  bool answered = false;  // the owner has answered the request (data or the start of a transfer)
  bool incremental = false;
  Atom type = None;
  int format = 8;
  mutable std::string data;
  // Makes the data when it is first wanted (a form made here of another type's text).
  mutable std::function<std::string()> make;
  Clock::time_point deadline{};
  bool expired = false;  // given up on: the owner was too slow, not refusing
  // Served from another cell's data (a text type that holds the same bytes).
  std::shared_ptr<const Cell> source;
  const std::string& bytes() const {
    if (source) return source->bytes();
    if (make) {
      data = make();
      make = nullptr;
    }
    return data;
  }
};
using CellPtr = std::shared_ptr<Cell>;
using Entries = std::vector<std::pair<Atom, CellPtr>>;

CellPtr readyCell(Atom type, std::string data) {
  auto c = std::make_shared<Cell>();
  c->state = Cell::State::ready;
  c->answered = true;
  c->type = type;
  c->data = std::move(data);
  return c;
}

}  // namespace

struct X11ClipboardSnapshot final : PasteboardSnapshot {
  const X11Clipboard::Impl* source = nullptr;
  bool hasItem = false;
  Entries entries;
  std::optional<std::string> reason;  // why it is not whole
  std::vector<std::string> remadeTypes;
  bool empty() const override { return !hasItem; }
  std::optional<std::string> incomplete() const override { return reason; }
  std::vector<std::string> remade() const override { return remadeTypes; }
};

// All X work happens on one thread that owns the connection: it answers other clients'
// requests for what this process holds, fetches what it was asked to keep, counts
// ownership changes, and runs the calls of the pasteboard's users one at a time.
struct X11Clipboard::Impl {
  Display* d = nullptr;
  Window window = 0;
  int fixesEvent = 0;
  Atom clipboard = 0, targets = 0, timestamp = 0, multiple = 0, incr = 0, atomPair = 0, compoundText = 0, text = 0;
  Atom utf8 = 0, textPlain = 0;
  Atom manager = 0, saveTargets = 0;
  int saved = -1;  // the clipboard manager's answer to the last hand-off: 1 kept, 0 refused
  std::size_t requests = 0;  // requests answered, ever
  std::size_t piece = kPiece;
  int wake[2] = {-1, -1};
  std::thread thread;

  std::mutex lock;
  std::deque<std::function<void()>> calls;
  bool ending = false;
  int64_t count = 0;  // under `lock`
  int64_t ownerEvents = 0;  // the clipboard's owner changed or went away, thread only

  // Thread-only state. What this process serves while it owns the clipboard:
  bool owning = false;
  Entries served;
  // Conversions under way, each to a window of its own: an answer that comes late lands
  // where no later read looks, and owners that keep one incremental transfer per requestor
  // window (Qt) can send several at once.
  struct Fetch {
    std::vector<Window> windows;  // one per cell
    Entries cells;                // by target; the target is also the property
    Clock::duration wait{};
  };
  std::vector<Fetch> fetches;
  // Windows of ended fetches, destroyed a while later: an owner that touches the window
  // after the last piece (xsel) dies of the error otherwise, with its other transfers.
  std::vector<std::pair<Window, Clock::time_point>> retired;
  // Incremental transfers to requestors.
  struct Send {
    Window requestor = 0;
    Atom property = 0;
    CellPtr cell;
    std::size_t offset = 0;
    Clock::time_point idle{};
    bool starved = false;  // the requestor has taken the last piece; the next has not come
  };
  std::vector<Send> sends;
  // Requests for several targets at once (MULTIPLE) that name data still arriving, answered
  // when it has come; with what was served then.
  struct Deferred {
    XSelectionRequestEvent request;
    Entries entries;
  };
  std::vector<Deferred> deferred;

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

  // ---- the loop

  int pollTimeout(Clock::time_point limit) {
    Clock::time_point next = limit;
    for (auto& f : fetches)
      for (auto& [_, c] : f.cells)
        if (c->state == Cell::State::pending) next = std::min(next, c->deadline);
    for (auto& s : sends) next = std::min(next, s.idle);
    for (auto& r : retired) next = std::min(next, r.second);
    if (next == Clock::time_point::max()) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60'000));
  }

  // Handles the events that have come; not those that keep coming meanwhile, so a stream
  // of pieces from an owner never holds up the calls waiting behind it.
  void drain() {
    for (int n = XPending(d); n > 0; --n) {
      XEvent e;
      XNextEvent(d, &e);
      handle(e);
    }
    expire();
  }

  void run() {
    QuietErrors quiet(d);  // a requestor that went away is no reason to exit
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
      drain();
      std::deque<std::function<void()>> due;
      {
        std::lock_guard<std::mutex> g(lock);
        if (ending) break;
        due.swap(calls);
      }
      for (auto& c : due) c();
      if (!due.empty()) continue;
      // A flush blocked on a full socket reads what the server sent meanwhile into the
      // queue, where poll() would not see it.
      XFlush(d);
      if (XEventsQueued(d, QueuedAlready) > 0) continue;
      if (displayLost(d)) fds[0].fd = -1;  // a server gone for good hangs up at every poll
      poll(fds, 2, pollTimeout(Clock::time_point::max()));
      if (fds[1].revents & POLLIN) {
        char buf[64];
        (void)!::read(wake[0], buf, sizeof buf);
      }
    }
  }

  // Serves and fetches until `done` holds or `limit` passes.
  template <typename Done>
  void pumpUntil(Done done, Clock::time_point limit = Clock::time_point::max()) {
    for (;;) {
      drain();
      if (done() || Clock::now() >= limit || displayLost(d)) return;
      XFlush(d);
      if (XEventsQueued(d, QueuedAlready) > 0) continue;
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, pollTimeout(limit));
    }
  }

  void handle(XEvent& e) {
    if (e.type == fixesEvent + XFixesSelectionNotify) {
      auto* n = reinterpret_cast<XFixesSelectionNotifyEvent*>(&e);
      // Changes made here were counted when they were made. An owner that goes away takes
      // its contents with it, but no one has put anything on the clipboard.
      if (n->selection == clipboard && n->owner != window && n->subtype == XFixesSetSelectionOwnerNotify) bump();
      if (n->selection == clipboard && (n->owner != window || n->subtype != XFixesSetSelectionOwnerNotify)) ++ownerEvents;
    } else if (e.type == SelectionClear && e.xselectionclear.selection == clipboard) {
      owning = false;
      served.clear();
    } else if (e.type == SelectionRequest) {
      answer(e.xselectionrequest, served, owning);
    } else if (e.type == SelectionNotify && e.xselection.selection == manager && e.xselection.requestor == window) {
      saved = e.xselection.property != None ? 1 : 0;
    } else if (e.type == SelectionNotify) {
      answered(e.xselection);
    } else if (e.type == PropertyNotify) {
      if (e.xproperty.state == PropertyNewValue)
        pieceArrived(e.xproperty.window, e.xproperty.atom);
      else
        pieceTaken(e.xproperty.window, e.xproperty.atom);
    }
  }

  // ---- fetching what another client owns

  // The whole property, deleted once read.
  bool takeProperty(Window w, Atom property, Cell& into, bool append) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 0x1fffffff, True, AnyPropertyType, &type, &format, &n, &after, &data) !=
        Success)
      return false;
    std::string bytes;
    if (data) {
      if (format == 32) {
        // Format-32 data comes as longs, whatever their size on this machine.
        for (unsigned long i = 0; i < n; ++i) {
          uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(data)[i]);
          bytes.append(reinterpret_cast<char*>(&v), 4);
        }
      } else {
        bytes.assign(reinterpret_cast<char*>(data), n * static_cast<std::size_t>(format / 8));
      }
      XFree(data);
    }
    if (!append || !bytes.empty()) {
      into.type = type;
      into.format = format ? format : 8;
    }
    if (append)
      into.data += bytes;
    else
      into.data = std::move(bytes);
    return true;
  }

  // Starts converting the clipboard to each target, all at once.
  Entries startFetch(const std::vector<Atom>& wanted, Clock::duration wait) {
    Fetch f;
    f.wait = wait;
    const auto deadline = Clock::now() + wait;
    for (Atom t : wanted) {
      Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
      XSelectInput(d, w, PropertyChangeMask);
      auto c = std::make_shared<Cell>();
      c->deadline = deadline;
      f.windows.push_back(w);
      f.cells.emplace_back(t, c);
      XConvertSelection(d, clipboard, t, t, w, CurrentTime);
    }
    XFlush(d);
    Entries cells = f.cells;
    fetches.push_back(std::move(f));
    return cells;
  }

  // The batch and the pending cell a window of it reads `property` into (None: any).
  std::pair<Fetch*, CellPtr> fetchOf(Window w, Atom property) {
    for (auto& f : fetches)
      for (std::size_t i = 0; i < f.windows.size(); ++i) {
        auto& [t, c] = f.cells[i];
        if (f.windows[i] == w && (t == property || property == None) && c->state == Cell::State::pending)
          return {&f, c};
      }
    return {nullptr, nullptr};
  }

  // The owner works through a batch in turn: while it makes progress on one, the others
  // are not late.
  void progress(Fetch& f) {
    const auto deadline = Clock::now() + f.wait;
    for (auto& [_, c] : f.cells)
      if (c->state == Cell::State::pending) c->deadline = deadline;
  }

  void settle(Cell& c, Cell::State state) {
    c.state = state;
    feed(c);
    if (state == Cell::State::failed) c.data.clear();
    retryDeferred();
  }

  void answered(const XSelectionEvent& n) {
    if (n.selection != clipboard) return;
    auto [f, c] = fetchOf(n.requestor, n.target);
    // Some owners (xsel) name the type they converted to, not the target asked for; each
    // window asks for one target.
    if (!f) std::tie(f, c) = fetchOf(n.requestor, None);
    if (!f || c->answered) return;
    progress(*f);
    take(n.requestor, n.property, *c);
  }

  // The answer for one target, in `property` of `w` (None when refused).
  void take(Window w, Atom property, Cell& c) {
    c.answered = true;
    if (property == None || !takeProperty(w, property, c, false)) return settle(c, Cell::State::failed);
    if (c.type != incr) return settle(c, Cell::State::ready);
    // Incremental: each new value of the property is the next piece; an empty one ends it.
    c.incremental = true;
    c.data.clear();
    c.type = None;
  }

  void pieceArrived(Window w, Atom property) {
    auto [f, c] = fetchOf(w, property);
    if (!f || !c->incremental) return;
    const std::size_t before = c->data.size();
    progress(*f);
    if (!takeProperty(w, property, *c, true)) return settle(*c, Cell::State::failed);
    if (c->data.size() == before) {
      if (c->type == None) c->type = property;
      settle(*c, Cell::State::ready);
    } else {
      feed(*c);
    }
  }

  // Gives up on answers that are late, on requestors that stopped taking pieces, and on
  // fetches whose data no one holds any more; ends the fetches that are complete.
  void expire() {
    const auto now = Clock::now();
    for (auto& f : fetches)
      for (auto& [_, c] : f.cells)
        if (c->state == Cell::State::pending && now >= c->deadline) {
          c->expired = true;
          settle(*c, Cell::State::failed);
        }
    for (auto it = fetches.begin(); it != fetches.end();) {
      bool open = false, wanted = false;
      for (auto& [_, c] : it->cells) {
        open = open || c->state == Cell::State::pending;
        wanted = wanted || c.use_count() > 1;
      }
      if (open && wanted) {
        ++it;
        continue;
      }
      for (Window w : it->windows) retired.emplace_back(w, now + kRetireAfter);
      it = fetches.erase(it);
    }
    std::erase_if(retired, [&](const std::pair<Window, Clock::time_point>& r) {
      if (now < r.second) return false;
      XDestroyWindow(d, r.first);
      return true;
    });
    // A starved transfer waits for its data, which has a deadline of its own.
    for (auto it = sends.begin(); it != sends.end();) {
      if (it->starved || now < it->idle) {
        ++it;
        continue;
      }
      Window w = it->requestor;
      it = sends.erase(it);
      unwatch(w);
    }
  }

  // ---- serving what this process owns

  void change(Window w, Atom property, Atom type, int format, const char* bytes, std::size_t size) {
    if (format == 32) {
      std::vector<long> units(size / 4);
      for (std::size_t i = 0; i < units.size(); ++i) {
        uint32_t v = 0;
        std::memcpy(&v, bytes + i * 4, 4);
        units[i] = static_cast<long>(v);
      }
      XChangeProperty(d, w, property, type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(units.data()),
                      static_cast<int>(units.size()));
    } else {
      const std::size_t unit = format == 16 ? 2 : 1;
      XChangeProperty(d, w, property, type, format == 16 ? 16 : 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(size / unit));
    }
  }

  void put(Window requestor, Atom property, Atom target, const CellPtr& c) {
    const Atom type = c->type == None ? target : c->type;
    const std::string& bytes = c->bytes();
    if (c->state == Cell::State::ready && bytes.size() <= piece)
      return change(requestor, property, type, c->format, bytes.data(), bytes.size());
    // Larger than one request may carry, or still arriving: announce the size known so far
    // (a lower bound), then send a piece each time the requestor deletes the property and
    // one is there. Data still arriving goes on as it comes, so the requestor sees progress.
    // A requestor asking again into the same property has given up on the earlier transfer.
    std::erase_if(sends, [&](const Send& s) { return s.requestor == requestor && s.property == property; });
    XSelectInput(d, requestor, PropertyChangeMask);
    long size = static_cast<long>(bytes.size());
    XChangeProperty(d, requestor, property, incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
    sends.push_back(Send{requestor, property, c, 0, Clock::now() + kSendIdle, false});
  }

  // Sends the next piece; false once the transfer has ended (or was dropped because its
  // data was refused: the requestor then gets nothing rather than a part).
  bool advance(Send& s) {
    const Cell& c = *s.cell;
    if (c.state == Cell::State::failed) return false;
    const std::string& bytes = c.bytes();
    const std::size_t n = std::min(piece, bytes.size() - s.offset);
    if (n == 0 && c.state == Cell::State::pending) {
      s.starved = true;
      return true;
    }
    s.starved = false;
    change(s.requestor, s.property, c.type == None ? s.property : c.type, c.format, bytes.data() + s.offset, n);
    s.offset += n;
    s.idle = Clock::now() + kSendIdle;
    return n > 0;  // the empty piece ends the transfer
  }

  void end(std::vector<Send>::iterator it) {
    Window w = it->requestor;
    sends.erase(it);
    unwatch(w);
  }

  void pieceTaken(Window w, Atom property) {
    for (auto it = sends.begin(); it != sends.end(); ++it)
      if (it->requestor == w && it->property == property) {
        if (!advance(*it)) end(it);
        return;
      }
  }

  // More of a cell has come, or all of it: the requestors waiting for it get their piece.
  void feed(const Cell& c) {
    for (auto it = sends.begin(); it != sends.end();) {
      if (it->cell.get() != &c || (!it->starved && c.state != Cell::State::failed) || advance(*it)) {
        ++it;
        continue;
      }
      Window w = it->requestor;
      it = sends.erase(it);
      unwatch(w);
    }
  }

  void unwatch(Window requestor) {
    for (auto& s : sends)
      if (s.requestor == requestor) return;
    XSelectInput(d, requestor, NoEventMask);
  }

  static CellPtr cellFor(const Entries& entries, Atom target) {
    for (auto& [t, c] : entries)
      if (t == target) return c;
    return nullptr;
  }

  // True when served: a refused target is answered at once.
  bool serveOne(Window requestor, Atom target, Atom property, const Entries& entries) {
    if (target == targets) {
      std::vector<Atom> list{targets, timestamp, multiple};
      for (auto& [type, c] : entries)
        if (c->state != Cell::State::failed) list.push_back(type);
      XChangeProperty(d, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      return true;
    }
    CellPtr c = cellFor(entries, target);
    if (!c || c->state == Cell::State::failed) return false;
    put(requestor, property, target, c);
    return true;
  }

  bool waitsForData(const std::vector<Atom>& wanted, const Entries& entries) {
    for (Atom t : wanted)
      if (auto c = cellFor(entries, t); c && c->state == Cell::State::pending) return true;
    return false;
  }

  void answer(const XSelectionRequestEvent& r, const Entries& entries, bool serving) {
    ++requests;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    Atom prop = r.property == None ? r.target : r.property;  // obsolete clients name no property
    if (serving && r.selection == clipboard) {
      if (r.target == multiple) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* pairs = nullptr;
        if (XGetWindowProperty(d, r.requestor, prop, 0, 1 << 16, False, atomPair, &type, &format, &n, &after, &pairs) ==
                Success && pairs && format == 32) {
          auto* p = reinterpret_cast<Atom*>(pairs);
          std::vector<Atom> wanted;
          for (unsigned long i = 0; i + 1 < n; i += 2) wanted.push_back(p[i]);
          if (waitsForData(wanted, entries)) {
            XFree(pairs);
            deferred.push_back(Deferred{r, entries});
            return;
          }
          for (unsigned long i = 0; i + 1 < n; i += 2)
            if (!serveOne(r.requestor, p[i], p[i + 1], entries)) p[i + 1] = None;
          XChangeProperty(d, r.requestor, prop, atomPair, 32, PropModeReplace, pairs, static_cast<int>(n));
          reply.property = prop;
        }
        if (pairs) XFree(pairs);
      } else if (r.target == timestamp) {
        long t = CurrentTime;
        XChangeProperty(d, r.requestor, prop, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&t), 1);
        reply.property = prop;
      } else if (serveOne(r.requestor, r.target, prop, entries)) {
        reply.property = prop;
      }
    }
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }

  void retryDeferred() {
    if (deferred.empty()) return;
    auto due = std::move(deferred);
    deferred.clear();
    for (auto& q : due) answer(q.request, q.entries, true);
  }

  // ---- the pasteboard's calls

  // The data-carrying targets of a TARGETS answer, in the owner's order.
  std::vector<Atom> dataTargets(const Cell& c) {
    std::vector<Atom> out;
    for (std::size_t i = 0; i + 4 <= c.data.size(); i += 4) {
      uint32_t a = 0;
      std::memcpy(&a, c.data.data() + i, 4);
      Atom type = a;
      if (type == targets || type == timestamp || type == multiple || type == incr || type == None) continue;
      if (std::find(out.begin(), out.end(), type) != out.end()) continue;
      std::string typeName = name(type);
      // Requests to the owner or the clipboard manager, not data (xsel empties the
      // clipboard when asked for DELETE).
      if (typeName == "SAVE_TARGETS" || typeName == "DELETE" || typeName == "INSERT_SELECTION" ||
          typeName == "INSERT_PROPERTY")
        continue;
      out.push_back(type);
    }
    return out;
  }

  // The targets of the current owner that carry data, in its order; nothing when it does
  // not answer.
  std::optional<std::vector<Atom>> ownersTargets() {
    auto list = startFetch({targets}, kConvertWait);
    const CellPtr& c = list.front().second;
    pumpUntil([&] { return c->state != Cell::State::pending; });
    if (c->state != Cell::State::ready || c->data.size() % 4) return std::nullopt;
    return dataTargets(*c);
  }

  static bool settled(const Entries& cells) {
    for (auto& [_, c] : cells)
      if (c->state == Cell::State::pending) return false;
    return true;
  }

  PasteboardItem itemOf(const Entries& cells) {
    PasteboardItem item;
    for (auto& [type, c] : cells)
      if (c->state == Cell::State::ready) item.pairs.emplace_back(name(type), c->bytes());
    return item;
  }

  std::optional<std::vector<PasteboardItem>> read() {
    if (owning) {
      Entries held = served;
      pumpUntil([&] { return settled(held); });
      return std::vector<PasteboardItem>{itemOf(held)};
    }
    if (XGetSelectionOwner(d, clipboard) == None) return std::vector<PasteboardItem>{};
    auto wanted = ownersTargets();
    if (!wanted) return std::vector<PasteboardItem>{};
    // One at a time: an owner works through its requests in turn, and a slow one must not
    // run the clock out on those behind it.
    Entries cells;
    for (Atom t : *wanted) {
      Entries one = startFetch({t}, kConvertWait);
      pumpUntil([&] { return settled(one); });
      cells.push_back(one.front());
    }
    return std::vector<PasteboardItem>{itemOf(cells)};
  }

  // Whether `type` holds the data of `from` again, byte for byte, as every toolkit makes
  // it: the legacy encodings (STRING, TEXT, COMPOUND_TEXT) of UTF8_STRING's (or STRING's)
  // printable ASCII, tabs and line feeds; "text/plain" (ASCII) of
  // "text/plain;charset=utf-8" in ASCII. ("text/plain" and UTF8_STRING may differ even
  // then: GTK gives the former CR LF line ends.)
  bool repeats(Atom type, const std::string& from) {
    if (type == textPlain)
      return std::all_of(from.begin(), from.end(), [](char c) {
        const auto ch = static_cast<unsigned char>(c);
        return ch > 0 && ch < 0x80;
      });
    return std::all_of(from.begin(), from.end(), [](char c) {
      const auto ch = static_cast<unsigned char>(c);
      return (ch >= 0x20 && ch < 0x7f) || ch == '\t' || ch == '\n';
    });
  }

  // A legacy text type made here, when first wanted, from `from`, a UTF-8 form of its text.
  CellPtr remade(Atom type, const CellPtr& from) {
    std::optional<std::string> (*form)(std::string_view) = nullptr;
    if (type == textPlain) form = asciiForm;
    if (type == XA_STRING) form = latin1Form;
    if (type == text || type == compoundText) form = compoundTextForm;
    if (!form) return nullptr;
    CellPtr c = readyCell(type == text ? compoundText : type, {});
    c->make = [form, from] { return form(from->bytes()).value_or(std::string()); };
    return c;
  }

  // The type whose data a text type may hold again (see `repeats`); None when none does.
  Atom plainSource(Atom type, const std::vector<Atom>& offered) {
    auto offers = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
    if ((type == XA_STRING || type == text || type == compoundText) && offers(utf8)) return utf8;
    if ((type == text || type == compoundText) && offers(XA_STRING)) return XA_STRING;
    if (type == textPlain) {
      for (Atom a : offered) {
        std::string n = name(a);
        for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (n == "text/plain;charset=utf-8") return a;
      }
    }
    return None;
  }

  // What the clipboard holds, read whole before the caller goes on: some owners (xsel)
  // quit when they lose the clipboard, in the middle of a transfer. Every type is asked
  // for at once, each into a window of its own (not in one MULTIPLE request, which xsel
  // cannot serve), except text types that hold another's data again: those are read only
  // when that data turns out not to be plain text (toolkits make them by converting it,
  // seconds for tens of megabytes in GTK's legacy encodings). What has not come whole by
  // `limit` makes the snapshot incomplete; when the owner changes or goes away meanwhile,
  // the snapshot starts over with the clipboard as it is then.
  std::unique_ptr<X11ClipboardSnapshot> snapshot(Clock::time_point limit) {
    for (;;) {
      const int64_t events = ownerEvents;
      auto s = snapshotOnce(limit, events);
      if (ownerEvents == events || Clock::now() >= limit) {
        if (ownerEvents != events && !s->reason) s->reason = "timeout";
        return s;
      }
    }
  }

  std::unique_ptr<X11ClipboardSnapshot> snapshotOnce(Clock::time_point limit, int64_t events) {
    auto s = std::make_unique<X11ClipboardSnapshot>();
    s->source = this;
    if (owning) {
      s->hasItem = true;
      s->entries = served;
      return s;
    }
    if (XGetSelectionOwner(d, clipboard) == None) return s;
    const auto until = [&](Entries& cells) {
      pumpUntil([&] { return settled(cells) || ownerEvents != events; }, limit);
      return ownerEvents == events;
    };
    const auto left = [&] { return std::max<Clock::duration>(limit - Clock::now(), Clock::duration::zero()); };
    Entries list = startFetch({targets}, left());
    if (!until(list)) return s;
    const CellPtr answer = list.front().second;
    if (answer->state != Cell::State::ready || answer->data.size() % 4) {
      s->reason = answer->state == Cell::State::pending || answer->expired ? "timeout" : "refused";
      return s;
    }
    const std::vector<Atom> wanted = dataTargets(*answer);
    s->hasItem = true;
    std::vector<Atom> first, later;
    for (Atom t : wanted) (plainSource(t, wanted) != None ? later : first).push_back(t);
    const auto asked = Clock::now();
    Entries cells = startFetch(first, left());
    if (!until(cells)) return s;

    std::vector<Atom> again;
    const auto sourceOf = [&](Atom t) {
      CellPtr from = cellFor(cells, plainSource(t, wanted));
      return from && from->state == Cell::State::ready ? from : nullptr;
    };
    // Legacy forms of a text past ASCII are made here when the owner would take long to
    // make them, or has not made them in time.
    struct TextFacts {
      const Cell* cell;
      bool utf8;
      std::size_t nonAscii;
    };
    std::vector<TextFacts> facts;
    const auto factsOf = [&](const Cell& from) {
      for (const TextFacts& f : facts)
        if (f.cell == &from) return f;
      return facts.emplace_back(TextFacts{&from, base::isValidUtf8(from.data), nonAsciiCharacters(from.data)});
    };
    const auto costly = [&](Atom t, const Cell& from) {
      return factsOf(from).nonAscii > (t == textPlain ? kEscapedByOwner : kLegacyByOwner);
    };
    CellPtr compound;  // TEXT and COMPOUND_TEXT made here share one
    const auto remake = [&](Atom t, const CellPtr& from) {
      const bool compoundForm = t == text || t == compoundText;
      CellPtr c;
      if (compoundForm && compound) {
        c = readyCell(compoundText, {});
        c->source = compound;
      } else if (plainSource(t, wanted) != XA_STRING && factsOf(*from).utf8) {
        c = remade(t, from);
        if (compoundForm) compound = c;
      }
      if (c) {
        cells.emplace_back(t, c);
        s->remadeTypes.push_back(name(t));
      }
      return c != nullptr;
    };
    for (Atom t : later) {
      CellPtr from = sourceOf(t);
      if (from && repeats(t, from->data)) {
        auto c = std::make_shared<Cell>();
        c->state = Cell::State::ready;
        c->answered = true;
        c->type = t;
        c->source = from;
        cells.emplace_back(t, c);
      } else if (!(from && costly(t, *from) && remake(t, from))) {
        again.push_back(t);
      }
    }
    if (!again.empty()) {
      Entries more = startFetch(again, left());
      const auto took = std::clamp<Clock::duration>(Clock::now() - asked, kRemadeAfterAtLeast, kRemadeAfterAtMost);
      pumpUntil([&] { return settled(more) || ownerEvents != events; }, std::min(limit, Clock::now() + took));
      if (ownerEvents != events) return s;
      Entries rest;
      for (auto& [t, c] : more) {
        CellPtr from = c->state == Cell::State::pending ? sourceOf(t) : nullptr;
        if (!(from && remake(t, from))) rest.emplace_back(t, c);
      }
      if (!until(rest)) return s;
      cells.insert(cells.end(), rest.begin(), rest.end());
    }
    for (auto& [_, c] : cells)
      if (c->state == Cell::State::pending || c->expired) s->reason = "timeout";
    // A type the owner refused holds nothing to keep.
    for (Atom t : wanted) s->entries.emplace_back(t, cellFor(cells, t));
    return s;
  }

  // Asks the session's clipboard manager to keep what this process serves (SAVE_TARGETS),
  // serving its requests until it says it has; true once it has. The manager reads at its
  // own pace: the wait ends when it answers, or when it has stopped reading for a while.
  bool handOff() {
    if (!owning || XGetSelectionOwner(d, manager) == None) return false;
    std::vector<Atom> list;
    for (auto& [type, c] : served)
      if (c->state == Cell::State::ready) list.push_back(type);
    XChangeProperty(d, window, saveTargets, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list.data()),
                    static_cast<int>(list.size()));
    saved = -1;
    XConvertSelection(d, manager, saveTargets, saveTargets, window, CurrentTime);
    XFlush(d);
    auto quiet = Clock::now() + kHandOffQuiet;
    const auto until = Clock::now() + kHandOffLimit;
    std::size_t sent = 0;
    while (saved < 0 && Clock::now() < quiet && Clock::now() < until) {
      pumpUntil([&] { return saved >= 0; }, std::min(quiet, Clock::now() + 100ms));
      // Pieces going out to the manager are progress.
      std::size_t now = sends.size() + requests;
      for (auto& x : sends) now += x.offset;
      if (now != sent) {
        sent = now;
        quiet = Clock::now() + kHandOffQuiet;
      }
    }
    XDeleteProperty(d, window, saveTargets);
    XFlush(d);
    return saved == 1;
  }

  void own(Entries data) {
    served = std::move(data);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    owning = XGetSelectionOwner(d, clipboard) == window;
    if (!owning) served.clear();
    bump();
  }

  // Adds pairs to what is served; a type served already keeps its data.
  void add(Entries& data, Atom type, const CellPtr& c) {
    if (!cellFor(data, type)) data.emplace_back(type, c);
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
  impl->clipboard = impl->atom("CLIPBOARD");
  impl->targets = impl->atom("TARGETS");
  impl->timestamp = impl->atom("TIMESTAMP");
  impl->multiple = impl->atom("MULTIPLE");
  impl->incr = impl->atom("INCR");
  impl->atomPair = impl->atom("ATOM_PAIR");
  impl->compoundText = impl->atom("COMPOUND_TEXT");
  impl->text = impl->atom("TEXT");
  impl->utf8 = impl->atom("UTF8_STRING");
  impl->textPlain = impl->atom("text/plain");
  impl->manager = impl->atom("CLIPBOARD_MANAGER");
  impl->saveTargets = impl->atom("SAVE_TARGETS");
  // The request's own header and the property's fields take a few bytes of the limit.
  long units = XExtendedMaxRequestSize(d);
  if (units == 0) units = XMaxRequestSize(d);
  impl->piece = std::min<std::size_t>(kPiece, static_cast<std::size_t>(units) * 4 - 64);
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
  closeDisplay(impl_->d);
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
    // The clipboard holds one item: later items' types add to it, a repeated type keeps
    // its first data.
    Entries data = impl_->served;
    for (const auto& item : items)
      for (const auto& [type, bytes] : item.pairs) {
        Atom a = impl_->atom(type);
        impl_->add(data, a, readyCell(a, bytes));
      }
    impl_->own(std::move(data));
  });
}

bool X11Clipboard::handOff() {
  return impl_->call([this] { return impl_->handOff(); });
}

std::unique_ptr<PasteboardSnapshot> X11Clipboard::snapshot(std::chrono::steady_clock::time_point deadline) {
  return impl_->call([&] { return impl_->snapshot(deadline); });
}

void X11Clipboard::restore(const PasteboardSnapshot& snapshot,
                           const std::vector<std::pair<std::string, std::string>>& appended) {
  const auto* held = dynamic_cast<const X11ClipboardSnapshot*>(&snapshot);
  if (!held || held->source != impl_.get()) return;
  impl_->call([&] {
    Entries data = impl_->served;
    for (const auto& [type, c] : held->entries) impl_->add(data, type, c);
    for (const auto& [type, bytes] : appended) {
      Atom a = impl_->atom(type);
      impl_->add(data, a, readyCell(a, bytes));
    }
    impl_->own(std::move(data));
  });
}

}  // namespace platform::desktop::x11
