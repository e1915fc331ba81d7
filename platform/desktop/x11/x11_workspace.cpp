#include "platform/desktop/x11/x11_workspace.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/desktop/app_identity.hpp"
#include "platform/desktop/settings_application.hpp"
#include "platform/desktop/x11/x11_client_process.hpp"
#include "platform/desktop/x11/x11_display.hpp"
#include "platform/desktop/x11/x11_window_tree.hpp"

namespace platform::desktop::x11 {
namespace {

struct TopLevel {
  Window id = 0;
  bool viewable = false;
  std::optional<int64_t> pid;
  std::optional<double> alpha;
  Rect bounds;
  std::optional<std::string> name;      // WM_CLASS class
  std::optional<std::string> instance;  // WM_CLASS instance
  std::optional<std::string> title;
  std::optional<std::string> applicationId;
};

std::optional<unsigned long> cardinal(Display* d, Window w, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) != Success)
    return std::nullopt;
  std::optional<unsigned long> out;
  if (data && type == XA_CARDINAL && format == 32 && count == 1) out = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return out;
}

std::optional<std::string> utf8Property(Display* d, Window w, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8 && count > 0)
    out = std::string(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return out;
}

// Under a reparenting window manager the root's child is a frame of the manager's; the
// application's own window, marked with WM_STATE, is inside it.
Window clientInside(Display* d, Window frame) {
  const Atom state = XInternAtom(d, "WM_STATE", False);
  return findBelow(d, frame, 3, [&](Window w) { return hasProperty(d, w, state); });
}

std::optional<std::string> titleOf(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data && format == 8 && count > 0)
    out = std::string(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (out) return out;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) out = std::string(name);
  if (name) XFree(name);
  return out;
}

void readClass(Display* d, Window w, TopLevel& t) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_class) t.name = hint.res_class;
    if (hint.res_name) t.instance = hint.res_name;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
}

// Reads a top-level window's process and class, from the application's own window inside
// a window manager's frame; a window that names no process (_NET_WM_PID) is its client's,
// as the server knows it. Returns the window the application owns.
Window identify(Display* d, TopLevel& t) {
  Window client = t.id;
  if (auto pid = cardinal(d, t.id, "_NET_WM_PID")) t.pid = static_cast<int64_t>(*pid);
  readClass(d, t.id, t);
  if (!t.pid && !t.name) {
    if (Window inside = clientInside(d, t.id)) {
      client = inside;
      if (auto pid = cardinal(d, client, "_NET_WM_PID")) t.pid = static_cast<int64_t>(*pid);
      readClass(d, client, t);
    }
  }
  if (!t.pid)
    if (auto pid = clientProcessId(d, static_cast<uint32_t>(client))) t.pid = *pid;
  return client;
}

// The mapped top-level windows, front to back. withClues reads what tells the
// application apart (the toolkit's application id).
std::vector<TopLevel> topLevels(Display* d, bool onlyViewable, bool withTitles = false, bool withClues = false) {
  QuietErrors quiet(d);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  std::vector<TopLevel> out;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return out;
  for (unsigned i = n; i-- > 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.c_class != InputOutput) continue;
    TopLevel t;
    t.id = children[i];
    t.viewable = a.map_state == IsViewable;
    if (onlyViewable && !t.viewable) continue;
    const Window client = identify(d, t);
    if (auto opacity = cardinal(d, t.id, "_NET_WM_WINDOW_OPACITY")) t.alpha = double(*opacity) / 0xffffffffu;
    t.bounds = Rect{double(a.x), double(a.y), double(a.width), double(a.height)};
    if (withTitles) t.title = titleOf(d, client);
    if (withClues) {
      t.applicationId = utf8Property(d, client, "_GTK_APPLICATION_ID");
      if (!t.applicationId) t.applicationId = utf8Property(d, client, "_KDE_NET_WM_DESKTOP_FILE");
    }
    out.push_back(std::move(t));
  }
  if (children) XFree(children);
  return out;
}

// The top-level window that holds w.
Window topLevelOf(Display* d, Window w) {
  QuietErrors quiet(d);
  Window root = DefaultRootWindow(d);
  while (w && w != root && w != PointerRoot) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// The top-level window holding the input focus, or 0.
Window focusedTopLevelOf(Display* d) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return topLevelOf(d, focus);
}

std::vector<WindowEntry> entries(Display* d, bool onlyViewable) {
  std::vector<WindowEntry> out;
  for (const auto& t : topLevels(d, onlyViewable)) {
    WindowEntry e;
    e.ownerPID = t.pid;
    e.number = static_cast<uint32_t>(t.id);
    e.layer = 0;
    e.alpha = t.alpha;
    e.bounds = t.bounds;
    e.onScreen = t.viewable;
    out.push_back(e);
  }
  return out;
}

}  // namespace

std::vector<TopLevelWindow> topLevelWindows() {
  DisplayPtr dp = openDisplay();
  if (!dp) return {};
  std::vector<TopLevelWindow> out;
  for (auto& t : topLevels(static_cast<Display*>(dp.get()), true, true)) {
    TopLevelWindow w;
    w.number = static_cast<uint32_t>(t.id);
    if (t.pid && *t.pid > 0) w.pid = static_cast<int32_t>(*t.pid);
    w.frame = t.bounds;
    w.title = t.title;
    w.className = t.name;
    w.alpha = t.alpha;
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<uint32_t> focusedTopLevel() {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  Window top = focusedTopLevelOf(static_cast<Display*>(dp.get()));
  if (!top) return std::nullopt;
  return static_cast<uint32_t>(top);
}

namespace {

// Whether a point, relative to the window, lies in one of its shape regions (an unshaped
// window's region is its whole area).
bool inShape(Display* d, Window w, int kind, int x, int y) {
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, w, kind, &count, &ordering);
  bool inside = false;
  for (int i = 0; i < count && !inside; ++i)
    inside = x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y && y < rects[i].y + rects[i].height;
  if (rects) XFree(rects);
  return inside;
}

}  // namespace

std::optional<TopLevelWindow> topLevelUnder(Point p, const std::function<bool(const TopLevelWindow&)>& eligible) {
  auto list = topLevelWindows();
  DisplayPtr dp;
  int eventBase = 0, errorBase = 0;
  for (auto& w : list) {
    if (!w.frame.contains(p) || (eligible && !eligible(w))) continue;
    if (!dp) dp = openDisplay();
    auto* d = static_cast<Display*>(dp.get());
    if (d && XShapeQueryExtension(d, &eventBase, &errorBase)) {
      QuietErrors quiet(d);
      const int x = static_cast<int>(p.x - w.frame.x), y = static_cast<int>(p.y - w.frame.y);
      // Outside what is drawn, or with clicks passing through: the window below answers.
      if (!inShape(d, w.number, ShapeBounding, x, y) || !inShape(d, w.number, ShapeInput, x, y)) continue;
    }
    return w;
  }
  return std::nullopt;
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
  DisplayPtr dp = openDisplay();
  if (!dp) return {};
  std::map<int32_t, RunningApplication> apps;
  for (const auto& t : topLevels(static_cast<Display*>(dp.get()), true, false, true)) {
    if (!t.pid || *t.pid <= 0 || apps.count(static_cast<int32_t>(*t.pid))) continue;
    RunningApplication app;
    app.pid = static_cast<int32_t>(*t.pid);
    auto identity = identifyApplication({app.pid, t.applicationId, t.name, t.instance});
    app.bundleIdentifier = identity.bundleIdentifier;
    app.bundlePath = identity.bundlePath;
    app.launchDateMs = identity.launchDateMs;
    app.localizedName = t.name ? t.name : identity.name;
    apps[app.pid] = app;
  }
  std::vector<RunningApplication> out;
  for (auto& [_, app] : apps) out.push_back(std::move(app));
  return out;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  auto* d = static_cast<Display*>(dp.get());
  Window top = focusedTopLevelOf(d);
  if (!top) return std::nullopt;
  TopLevel t;
  t.id = top;
  {
    QuietErrors quiet(d);
    identify(d, t);
  }
  if (!t.pid || *t.pid <= 0) return std::nullopt;
  return application(static_cast<int32_t>(*t.pid));
}

// The observers and the thread that polls for their notices. The thread sleeps while no
// one observes and ends with the workspace.
struct X11Workspace::Notices {
  std::mutex lock;
  std::condition_variable wake;
  std::map<uint64_t, std::pair<WorkspaceNotice, Handler>> handlers;
  uint64_t nextToken = 1;
  bool ending = false;
  std::thread thread;

  std::function<std::optional<uint64_t>()> changeHint;

  void run(X11Workspace* workspace) {
    std::optional<int32_t> front;
    std::optional<std::set<int32_t>> known;
    std::optional<uint64_t> looked;
    std::unique_lock<std::mutex> g(lock);
    while (!ending) {
      if (handlers.empty()) {
        // Nothing was watched meanwhile: the next observer starts from what it finds.
        front.reset();
        known.reset();
        looked.reset();
        wake.wait(g, [&] { return ending || !handlers.empty(); });
        continue;
      }
      // The hint is another component's: asked without the lock.
      const auto hint = changeHint;
      g.unlock();
      const auto count = hint ? hint() : std::nullopt;
      g.lock();
      if (ending || handlers.empty()) continue;
      if (known && count && count == looked) {
        wake.wait_for(g, std::chrono::milliseconds(kNoticePollMs), [&] { return ending; });
        continue;
      }
      looked = count;
      g.unlock();
      auto now = workspace->frontmostApplication();
      auto apps = workspace->runningApplications();
      g.lock();
      if (ending || handlers.empty()) continue;
      std::vector<std::pair<Handler, std::optional<RunningApplication>>> due;
      std::set<int32_t> pids;
      for (auto& app : apps) {
        pids.insert(app.pid);
        if (known && !known->count(app.pid))
          for (auto& [_, h] : handlers)
            if (h.first == WorkspaceNotice::didLaunchApplication) due.emplace_back(h.second, app);
      }
      const bool first = !known;
      known = std::move(pids);
      std::optional<int32_t> nowPID = now ? std::optional<int32_t>(now->pid) : std::nullopt;
      if (!first && nowPID != front)
        for (auto& [_, h] : handlers)
          if (h.first == WorkspaceNotice::didActivateApplication) due.emplace_back(h.second, now);
      front = nowPID;
      g.unlock();
      for (auto& [handler, app] : due) handler(app);
      g.lock();
      wake.wait_for(g, std::chrono::milliseconds(kNoticePollMs), [&] { return ending; });
    }
  }
};

X11Workspace::X11Workspace() : notices_(std::make_shared<Notices>()) {}

void X11Workspace::setChangeHint(std::function<std::optional<uint64_t>()> hint) {
  std::lock_guard<std::mutex> g(notices_->lock);
  notices_->changeHint = std::move(hint);
}

X11Workspace::~X11Workspace() {
  {
    std::lock_guard<std::mutex> g(notices_->lock);
    notices_->ending = true;
  }
  notices_->wake.notify_all();
  if (!notices_->thread.joinable()) return;
  // A handler may hold the last reference to the workspace: its thread cannot wait for itself.
  if (notices_->thread.get_id() == std::this_thread::get_id()) notices_->thread.detach();
  else notices_->thread.join();
}

uint64_t X11Workspace::addObserver(WorkspaceNotice notice, Handler handler) {
  std::lock_guard<std::mutex> g(notices_->lock);
  const uint64_t token = notices_->nextToken++;
  notices_->handlers[token] = {notice, std::move(handler)};
  if (!notices_->thread.joinable()) notices_->thread = std::thread([n = notices_, this] { n->run(this); });
  notices_->wake.notify_all();
  return token;
}

void X11Workspace::removeObserver(uint64_t token) {
  std::lock_guard<std::mutex> g(notices_->lock);
  notices_->handlers.erase(token);
}
bool X11Workspace::openURL(const std::string& url) {
  // The privacy panes of the system's settings are the desktop's settings application.
  static constexpr std::string_view kSettings = "x-apple.systempreferences:";
  if (url.compare(0, kSettings.size(), kSettings) != 0) return false;
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  const auto index = DesktopEntryIndex::system();
  const DesktopEntry* entry = settingsApplication(*index, desktops ? desktops : "");
  return entry && launchDesktopEntry(entry->path);
}

bool X11Workspace::activateApplication(int32_t pid) {
  DisplayPtr dp = openDisplay();
  if (!dp) return false;
  auto* d = static_cast<Display*>(dp.get());
  auto windows = topLevels(d, true);
  auto it = std::find_if(windows.begin(), windows.end(), [&](const TopLevel& t) { return t.pid == pid; });
  if (it == windows.end()) return false;
  QuietErrors quiet(d);
  XRaiseWindow(d, it->id);
  XSetInputFocus(d, it->id, RevertToParent, CurrentTime);
  // A window manager takes the request through the root window.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = it->id;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: honoured even when another application is active
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
  return true;
}

std::optional<std::vector<WindowEntry>> X11Workspace::onScreenWindows() {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  return entries(static_cast<Display*>(dp.get()), true);
}

std::optional<std::vector<WindowEntry>> X11Workspace::windowsIncluding(uint32_t number) {
  auto all = allWindows();
  if (!all) return std::nullopt;
  std::vector<WindowEntry> out;
  for (auto& e : *all)
    if (e.number == number) out.push_back(e);
  return out;
}

std::optional<std::vector<WindowEntry>> X11Workspace::allWindows() {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  return entries(static_cast<Display*>(dp.get()), false);
}

}  // namespace platform::desktop::x11
