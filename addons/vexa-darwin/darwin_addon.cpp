// The vexa-darwin add-on: eleven namespaces of shell-integration exports and five string
// enumerations. Arguments are converted in order before anything else; AppKit work hops to
// the main thread where the export says so; the two notification exports settle their
// Promises from the centre's threads through a thread-safe function.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

#include "napi/errors.hpp"
#include "napi/main_queue_pump.hpp"
#include "napi/module.hpp"
#include "napi/options.hpp"
#include "napi/promise.hpp"
#include "napi/status.hpp"
#include "napi/threadsafe_function.hpp"
#include "napi/values.hpp"
#include "platform/desktop/app_kit.hpp"
#include "platform/desktop/dbus/dbus_notification_center.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/desktop/notification_center.hpp"
#include "platform/desktop/icons/theme_icon_service.hpp"
#include "platform/desktop/x11/x11_app_windows.hpp"
#include "platform/desktop/x11/x11_pointer_state.hpp"
#include "platform/desktop/x11/x11_workspace.hpp"
#include "platform/dispatch.hpp"
#include "vexa-darwin/scripted_hooks.hpp"
#include "vexa-darwin/shell.hpp"

namespace addons::darwin {
namespace {

namespace opt = napi::options;
using platform::desktop::AppKitModel;
using platform::desktop::DesktopModel;

constexpr const char* kModelVariable = "VEXA_DARWIN_MODEL";

// One desktop per process, shared by every environment (worker threads included). Never
// destroyed: the centre's threads may still answer while the process exits.
struct Desktop {
  std::shared_ptr<DesktopModel> model;
  platform::desktop::icons::ThemeIconService icons{platform::desktop::icons::ThemeIconService::systemThemes()};
  platform::desktop::x11::X11Workspace live;
  platform::desktop::DbusNotificationCenter liveNotifications;
  std::optional<Shell> shell;
  bool scripted = false;
};

Desktop& desktop() {
  static Desktop* d = [] {
    auto* out = new Desktop();
    if (const char* path = std::getenv(kModelVariable); path && *path) {
      auto model = DesktopModel::loadFile(path);
      if (model.ok()) {
        out->model = std::move(*model);
        out->scripted = true;
      } else {
        std::fprintf(stderr, "vexa-darwin: %s; using the live desktop\n", model.error().c_str());
      }
    }
    if (!out->model) out->model = std::move(*DesktopModel::load("{}"));
    DesktopModel& m = *out->model;
    // Other applications, the window list and the notification centre: the script's, or the
    // X server's and the session bus's.
    platform::desktop::Workspace& workspace = out->scripted ? static_cast<platform::desktop::Workspace&>(m) : out->live;
    platform::desktop::WindowServer& windows =
        out->scripted ? static_cast<platform::desktop::WindowServer&>(m) : out->live;
    platform::desktop::NotificationCenter& notifications =
        out->scripted ? static_cast<platform::desktop::NotificationCenter&>(m.notificationCenter()) : out->liveNotifications;
    out->shell.emplace(Shell{m.appKit(), workspace, windows, notifications, out->icons,
                             [] { return platform::desktop::x11::pressedMouseButtons().value_or(0); }});
    return out;
  }();
  return *d;
}

Shell& shell() { return *desktop().shell; }

void runOnMainSync(const std::function<void()>& work) { platform::Queue::main().sync(work); }

// --- argument conversion ---------------------------------------------------------------

template <typename T>
std::optional<T> take(napi_env env, opt::Converted<T> c) {
  if (!c) return opt::throwFailure(env, c.failure), std::nullopt;
  return std::move(c.value);
}

// An enumeration argument: its ordinal, or nullopt after throwing.
template <std::size_t N>
std::optional<int> toEnum(napi_env env, napi_value v, const char* name, const EnumValue (&values)[N]) {
  auto s = opt::toString(env, v);
  if (!s) {
    std::string inner(napi::statusName(s.failure.status));
    if (!s.failure.message.empty()) inner += ", " + s.failure.message;
    napi::throwError(env, std::string("Failed to convert napi value into enum `") + name + "`. " + inner,
                     napi::statusName(s.failure.status));
    return std::nullopt;
  }
  for (std::size_t i = 0; i < N; ++i)
    if (*s.value == values[i].value) return static_cast<int>(i);
  napi::throwError(env, "value `" + *s.value + "` does not match any variant of enum `" + name + "`", "InvalidArg");
  return std::nullopt;
}

napi_value throwGeneric(napi_env env, std::string_view message) {
  napi::throwError(env, message, "GenericFailure");
  return nullptr;
}

// Live desktop: a handle holds the X id of a window this process made. The model learns that window (frame, focus,
// whether it takes the focus at all) from the server at each use, so every export acts
// through the one model; what the model changes is then carried out on the server.
namespace live {

namespace x11 = platform::desktop::x11;
using platform::desktop::Rect;

constexpr uint64_t kWindowKeyBit = uint64_t{1} << 62;

// The window when it is one of this process's own; another program's is never acted on.
std::optional<x11::LiveWindow> ownWindow(uint64_t id) {
  auto window = x11::liveWindow(id);
  if (!window || window->ownerPid != static_cast<int32_t>(::getpid())) return std::nullopt;
  return window;
}

std::optional<uint64_t> sync(uint64_t handle) {
  auto window = ownWindow(handle);
  if (!window) return std::nullopt;
  auto screen = x11::primaryScreen();
  auto pointer = x11::pointerLocation();
  const double h = screen ? screen->height : 0;
  shell().appKit.with([&](AppKitModel::State& s) {
    s.screens.clear();
    if (screen) s.screens.push_back(*screen);
    if (pointer) s.mouse.location = {pointer->x, h - pointer->y};
    s.windowNumberSource = [h](platform::desktop::Point p) { return int64_t{x11::topLevelAt({p.x, h - p.y})}; };
    const uint64_t key = kWindowKeyBit | window->id;
    platform::desktop::Window& w = s.windows[key];
    if (std::find(s.windowOrder.begin(), s.windowOrder.end(), key) == s.windowOrder.end()) s.windowOrder.push_back(key);
    w.number = window->id;
    w.styleMask = window->acceptsFocus ? 15 : platform::desktop::kNonactivatingPanelMask;
    w.frame = Rect{window->frame.x, h - window->frame.y - window->frame.height, window->frame.width,
                   window->frame.height};
    w.visible = window->viewable;
    w.key = window->focused;
    platform::desktop::View& v = s.views[handle];
    v.window = key;
    if (v.className.empty()) v.className = "NSView";
    w.contentView = handle;
  });
  return window->id;
}

// Frame animations in progress, by window; a new one replaces the old. Main thread only.
std::map<uint32_t, platform::DelayedWork>& animations() {
  static auto* running = new std::map<uint32_t, platform::DelayedWork>();
  return *running;
}

// The top-level `window` while the handle's window, one of ours, is still in it (under a
// window manager the top-level is its frame). A window of ours that has gone may have left
// its id to another program's.
std::optional<x11::LiveWindow> stillOurs(uint32_t window, uint64_t handle) {
  auto w = ownWindow(handle);
  if (!w || w->id != window) return std::nullopt;
  return w;
}

void step(uint32_t window, uint64_t handle, Rect from, Rect to, double duration, platform::Clock::time_point start) {
  auto live = stillOurs(window, handle);
  if (!live) {
    animations().erase(window);
    return;
  }
  const double elapsed = std::chrono::duration<double>(platform::Clock::now() - start).count();
  const double t = duration > 0 ? elapsed / duration : 1;
  // The frame asked for is the one the user sees, a window manager's decorations included.
  if (!(t < 1)) {
    x11::moveResizeFrame(*live, to);
    animations().erase(window);
    return;
  }
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  x11::moveResizeFrame(*live, Rect{mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width),
                                   mix(from.height, to.height)});
  animations()[window] = platform::Queue::main().asyncAfter(
      std::chrono::milliseconds(16), [=] { step(window, handle, from, to, duration, start); });
}

void animate(uint32_t window, uint64_t handle, Rect to, double duration) {
  auto current = stillOurs(window, handle);
  if (!current) return;
  step(window, handle, current->frame, to, duration, platform::Clock::now());
}

// Whether the X input focus is on one of this process's windows.
bool isActive() {
  auto pid = frontmostPid(desktop().live);
  return pid && *pid == static_cast<int32_t>(::getpid());
}

// Panels that hide while the application is inactive. A watching thread looks at the
// input focus: when it leaves this process's windows the panels are unmapped, and when it
// comes back the ones hidden here are mapped again (one the application hid itself is left
// alone). The X server tells a bystander nothing of focus changes, hence the polling.
struct HidingPanels {
  static constexpr auto kPoll = std::chrono::milliseconds(100);
  struct Panel {
    uint64_t handle = 0;  // the window of ours that named it
    bool hide = false;
  };
  std::mutex lock;
  std::map<uint32_t, Panel> hides;  // by top-level window
  std::set<uint32_t> hidden;
  bool watching = false;
  bool active = false;

  void changed(bool nowActive) {
    std::lock_guard<std::mutex> g(lock);
    if (nowActive == active) return;
    active = nowActive;
    if (!active) {
      for (auto it = hides.begin(); it != hides.end();) {
        auto w = stillOurs(it->first, it->second.handle);
        if (!w) {
          it = hides.erase(it);
          continue;
        }
        if (it->second.hide && w->viewable && x11::setMapped(it->first, false)) hidden.insert(it->first);
        ++it;
      }
    } else {
      for (uint32_t window : hidden)
        if (auto it = hides.find(window); it != hides.end() && stillOurs(window, it->second.handle))
          x11::setMapped(window, true);
      hidden.clear();
    }
  }

  void set(uint32_t window, uint64_t handle, bool hide) {
    std::lock_guard<std::mutex> g(lock);
    bool watched = !hidden.empty();
    for (auto& [_, p] : hides) watched = watched || p.hide;
    hides[window] = Panel{handle, hide};
    if (!hide && hidden.erase(window)) x11::setMapped(window, true);
    // The watcher skips its looks while nothing hides: start again from the present.
    if (!watched) active = isActive();
    if (watching) return;
    watching = true;
    std::thread([this] {
      for (;;) {
        std::this_thread::sleep_for(kPoll);
        bool any = false;
        {
          std::lock_guard<std::mutex> g(lock);
          for (auto& [_, p] : hides) any = any || p.hide;
          any = any || !hidden.empty();
        }
        if (any) changed(isActive());
      }
    }).detach();
  }
};

HidingPanels& hidingPanels() {
  static auto* panels = new HidingPanels();  // watched until the process ends
  return *panels;
}

}  // namespace live

// The view a handle names: looked up in the model's registry (on a live desktop, on the X
// server). Nullopt after "bad handle"; a stale or foreign handle is never followed.
std::optional<uint64_t> lookUp(uint64_t value) {
  if (!desktop().scripted) return live::sync(value) ? std::optional<uint64_t>(value) : std::nullopt;
  return isLiveView(shell().appKit, value) ? std::optional<uint64_t>(value) : std::nullopt;
}

std::optional<uint64_t> viewFromHandle(napi_env env, const opt::BufferRef& handle) {
  auto value = platform::desktop::handleValue(handle.data(), handle.size());
  if (value) value = lookUp(*value);
  if (!value) return throwGeneric(env, texts::kBadHandle), std::nullopt;
  return value;
}

// --- status bar item -------------------------------------------------------------------

napi_value StyleElectronItem(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 2);
  if (!a) return nullptr;
  auto toolTip = take(env, opt::toString(env, (*a)[0]));
  if (!toolTip) return nullptr;
  auto fontSize = take(env, opt::toDouble(env, (*a)[1]));
  if (!fontSize) return nullptr;
  if (!platform::isMainThread()) return napi::makeBool(env, false);
  return napi::makeBool(env, styleElectronItem(shell().appKit, *toolTip, *fontSize));
}

// --- window behaviour ------------------------------------------------------------------

napi_value SetAnimationBehavior(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 2);
  if (!a) return nullptr;
  auto handle = take(env, opt::toBuffer(env, (*a)[0]));
  if (!handle) return nullptr;
  auto behavior = toEnum(env, (*a)[1], "AnimationBehavior", kAnimationBehavior);
  if (!behavior) return nullptr;
  auto view = viewFromHandle(env, *handle);
  if (!view) return nullptr;
  Failure failure;
  runOnMainSync([&] { failure = setAnimationBehavior(shell().appKit, *view, *behavior); });
  if (failure) return throwGeneric(env, *failure);
  return napi::undefinedValue(env);
}

napi_value SetHidesOnDeactivate(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 2);
  if (!a) return nullptr;
  auto handle = take(env, opt::toBuffer(env, (*a)[0]));
  if (!handle) return nullptr;
  auto hides = take(env, opt::toBool(env, (*a)[1]));
  if (!hides) return nullptr;
  auto view = viewFromHandle(env, *handle);
  if (!view) return nullptr;
  Failure failure;
  runOnMainSync([&] {
    failure = setHidesOnDeactivate(shell().appKit, *view, *hides);
    if (!failure && !desktop().scripted)
      if (auto window = live::sync(*view)) live::hidingPanels().set(*window, *view, *hides);
  });
  if (failure) return throwGeneric(env, *failure);
  return napi::undefinedValue(env);
}

napi_value ApplyToUnfocusedWindow(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 3);
  if (!a) return nullptr;
  auto handle = take(env, opt::toBuffer(env, (*a)[0]));
  if (!handle) return nullptr;
  auto kind = toEnum(env, (*a)[1], "HoverCursorKind", kHoverCursorKind);
  if (!kind) return nullptr;
  std::optional<HoverCursorImage> image;
  std::optional<opt::BufferRef> png;
  if (auto t = napi::typeOf(env, (*a)[2]); t && *t != napi_undefined && *t != napi_null) {
    opt::Reader r(env, (*a)[2], "HoverCursorImage");
    png = r.requiredBuffer("png");
    if (!png) return nullptr;
    auto width = r.requiredDouble("width");
    if (!width) return nullptr;
    auto height = r.requiredDouble("height");
    if (!height) return nullptr;
    auto hotspotX = r.requiredDouble("hotspotX");
    if (!hotspotX) return nullptr;
    auto hotspotY = r.requiredDouble("hotspotY");
    if (!hotspotY) return nullptr;
    image = HoverCursorImage{png->size(), png->data(), *width, *height, *hotspotX, *hotspotY};
  }
  if (!platform::isMainThread()) return throwGeneric(env, texts::kCursorMainThread);
  auto view = viewFromHandle(env, *handle);
  if (!view) return nullptr;
  auto result = applyToUnfocusedWindow(shell().appKit, *view, static_cast<HoverCursorKind>(*kind), image);
  if (auto* failure = std::get_if<std::string_view>(&result)) return throwGeneric(env, *failure);
  const bool set = std::get<bool>(result);
  if (set && !desktop().scripted) {
    shell().appKit.with([&](AppKitModel::State& s) {
      const platform::desktop::View* v = s.view(*view);
      const platform::desktop::Window* w = v && v->window ? s.window(*v->window) : nullptr;
      if (w && s.cursor) platform::desktop::x11::defineCursor(static_cast<uint32_t>(w->number), s.cursor->name);
    });
  }
  return napi::makeBool(env, set);
}

napi_value SetFrameAnimated(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 6);
  if (!a) return nullptr;
  auto handle = take(env, opt::toBuffer(env, (*a)[0]));
  if (!handle) return nullptr;
  double n[5];
  for (int i = 0; i < 5; ++i) {
    auto d = take(env, opt::toDouble(env, (*a)[i + 1]));
    if (!d) return nullptr;
    n[i] = *d;
  }
  auto view = viewFromHandle(env, *handle);
  if (!view) return nullptr;
  Failure failure;
  runOnMainSync([&] {
    failure = animateWindowFrame(shell().appKit, *view, n[0], n[1], n[2], n[3], n[4], platform::isMainThread());
    if (!failure && !desktop().scripted)
      if (auto window = live::sync(*view)) live::animate(*window, *view, {n[0], n[1], n[2], n[3]}, n[4]);
  });
  if (failure) return throwGeneric(env, *failure);
  return napi::undefinedValue(env);
}

// --- activation, settings window, mouse ------------------------------------------------

napi_value Activate(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 1);
  if (!a) return nullptr;
  auto pid = take(env, opt::toInt32(env, (*a)[0]));
  if (!pid) return nullptr;
  return napi::makeBool(env, activate(shell(), *pid, runOnMainSync));
}

napi_value IsActive(napi_env env, napi_callback_info info) {
  if (!opt::arguments(env, info, 0)) return nullptr;
  bool active = false;
  runOnMainSync([&] { active = desktop().scripted ? isActive(shell().appKit) : live::isActive(); });
  return napi::makeBool(env, active);
}

napi_value FrontmostPid(napi_env env, napi_callback_info info) {
  if (!opt::arguments(env, info, 0)) return nullptr;
  auto pid = frontmostPid(shell().workspace);
  return pid ? napi::makeInt32(env, *pid) : napi::nullValue(env);
}

napi_value Snapshot(napi_env env, napi_callback_info info) {
  if (!opt::arguments(env, info, 0)) return nullptr;
  SettingsWindowSnapshot snap = settingsWindowSnapshot(shell().workspace, shell().windowServer);
  napi_value o = nullptr;
  napi_status s = napi_create_object(env, &o);
  if (s == napi_ok)
    s = napi_set_named_property(env, o, "state",
                                napi::makeString(env, kSettingsWindowState[static_cast<int>(snap.state)].value));
  if (s == napi_ok && snap.frame) {
    napi_value f = nullptr;
    s = napi_create_object(env, &f);
    const std::pair<const char*, double> fields[] = {
        {"x", snap.frame->x}, {"y", snap.frame->y}, {"width", snap.frame->width}, {"height", snap.frame->height}};
    for (const auto& [key, value] : fields)
      if (s == napi_ok) s = napi_set_named_property(env, f, key, napi::makeDouble(env, value));
    if (s == napi_ok) s = napi_set_named_property(env, o, "frame", f);
  }
  if (s != napi_ok) return napi::throwStatus(env, s, "Failed to create the snapshot"), nullptr;
  return o;
}

napi_value IsLeftButtonDown(napi_env env, napi_callback_info info) {
  if (!opt::arguments(env, info, 0)) return nullptr;
  return napi::makeBool(env, isLeftButtonDown(shell()));
}

// --- notifications ---------------------------------------------------------------------

// One pending answer. The centre's thread takes the thread-safe function out of the slot
// (the first answer wins); the script thread resolves the Promise and lets go of it.
struct Pending {
  std::mutex m;
  std::shared_ptr<napi::ThreadSafeFunction> tsfn;  // the one-shot slot
  // Script thread only.
  std::optional<napi::Deferred> deferred;
  std::shared_ptr<Pending>* hook = nullptr;  // the teardown hook's argument while registered
};

void releaseOnTeardown(void* arg) {
  auto* holder = static_cast<std::shared_ptr<Pending>*>(arg);
  std::shared_ptr<napi::ThreadSafeFunction> f;
  {
    std::lock_guard<std::mutex> lock((*holder)->m);
    f = std::move((*holder)->tsfn);
  }
  (*holder)->hook = nullptr;
  if (f) f->release();
  delete holder;
}

template <std::size_t N>
void deliver(const std::shared_ptr<Pending>& pending, int ordinal, const EnumValue (&values)[N]) {
  // Taken and queued under the lock, so the teardown hook never releases it in between.
  std::lock_guard<std::mutex> lock(pending->m);
  std::shared_ptr<napi::ThreadSafeFunction> f = std::move(pending->tsfn);
  if (!f) return;  // answered already, or the environment ended
  const char* value = values[ordinal].value;
  f->post([pending, f, value](napi_env env) {
    f->release();
    if (!env) return;
    // Answered: the teardown hook has nothing left to release.
    if (pending->hook) {
      napi_remove_env_cleanup_hook(env, releaseOnTeardown, pending->hook);
      delete pending->hook;
      pending->hook = nullptr;
    }
    napi_value result = napi::makeString(env, value);
    if (!result) {
      napi_value error = nullptr;
      napi_get_and_clear_last_exception(env, &error);
      if (!error) error = napi::makeError(env, "Failed to create string", "GenericFailure");
      pending->deferred->reject(env, error);
      return;
    }
    pending->deferred->resolve(env, result);
  });
}

// Creates the Promise, its delivery path and the teardown hook; null after throwing.
std::shared_ptr<Pending> startPending(napi_env env, const char* name) {
  auto pending = std::make_shared<Pending>();
  pending->deferred.emplace(env);
  if (!pending->deferred->promise()) return napi::throwError(env, "Failed to create promise", "GenericFailure"), nullptr;
  pending->tsfn = napi::ThreadSafeFunction::create(env, name);
  if (!pending->tsfn) return napi::throwError(env, "Failed to create threadsafe function", "GenericFailure"), nullptr;
  // The answer keeps the process waiting for it, as the system's answer would.
  pending->tsfn->ref(env);
  auto* holder = new std::shared_ptr<Pending>(pending);
  if (napi_add_env_cleanup_hook(env, releaseOnTeardown, holder) != napi_ok) {
    delete holder;
    pending->tsfn->release();
    return napi::throwError(env, "Failed to add cleanup hook", "GenericFailure"), nullptr;
  }
  pending->hook = holder;
  return pending;
}

napi_value RequestAuthorization(napi_env env, napi_callback_info info) {
  if (!opt::arguments(env, info, 0)) return nullptr;
  auto pending = startPending(env, "requestAuthorization");
  if (!pending) return nullptr;
  napi_value promise = pending->deferred->promise();
  auto& centre = shell().notifications;
  if (!centre.mainBundleIdentifier()) {
    deliver(pending, 1, kAuthorizationRequestResult);
    return promise;
  }
  centre.requestAuthorization(7, [pending](bool granted, const std::optional<std::string>&) {
    deliver(pending, granted ? 0 : 1, kAuthorizationRequestResult);
  });
  return promise;
}

napi_value GetAuthorizationStatus(napi_env env, napi_callback_info info) {
  if (!opt::arguments(env, info, 0)) return nullptr;
  auto pending = startPending(env, "getAuthorizationStatus");
  if (!pending) return nullptr;
  napi_value promise = pending->deferred->promise();
  auto& centre = shell().notifications;
  if (!centre.mainBundleIdentifier()) {
    deliver(pending, 4, kAuthorizationStatus);
    return promise;
  }
  centre.getAuthorizationStatus(
      [pending](int64_t status) { deliver(pending, authorizationStatusOrdinal(status), kAuthorizationStatus); });
  return promise;
}

// --- file icons and types --------------------------------------------------------------

napi_value SetIconForFile(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 2);
  if (!a) return nullptr;
  auto path = take(env, opt::toString(env, (*a)[0]));
  if (!path) return nullptr;
  auto image = take(env, opt::toBuffer(env, (*a)[1]));
  if (!image) return nullptr;
  return napi::makeBool(env, setIconForFile(shell().icons, *path, image->data(), image->size()));
}

napi_value DataUrl(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 1);
  if (!a) return nullptr;
  auto path = take(env, opt::toString(env, (*a)[0]));
  if (!path) return nullptr;
  auto url = appIconDataUrl(shell().icons, *path);
  return url ? napi::makeString(env, *url) : napi::nullValue(env);
}

napi_value ConformsTo(napi_env env, napi_callback_info info) {
  auto a = opt::arguments(env, info, 2);
  if (!a) return nullptr;
  auto path = take(env, opt::toString(env, (*a)[0]));
  if (!path) return nullptr;
  auto type = take(env, opt::toString(env, (*a)[1]));
  if (!type) return nullptr;
  auto result = conformsTo(*path, *type);
  if (auto* error = std::get_if<ConformsError>(&result)) {
    napi::throwError(env, error->message, error->code);
    return nullptr;
  }
  return napi::makeBool(env, std::get<bool>(result));
}

// --- registration ----------------------------------------------------------------------

template <std::size_t N>
bool registerEnum(napi_env env, napi_value exports, const char* name, const EnumValue (&values)[N]) {
  napi_value object = nullptr;
  napi_status s = napi_create_object(env, &object);
  napi_property_descriptor props[N];
  for (std::size_t i = 0; i < N; ++i)
    props[i] = {values[i].key, nullptr, nullptr, nullptr, nullptr, napi::makeString(env, values[i].value),
                napi_default, nullptr};
  if (s == napi_ok) s = napi_define_properties(env, object, N, props);
  if (s == napi_ok) s = napi_set_named_property(env, exports, name, object);
  if (s != napi_ok) return napi::throwStatus(env, s, std::string("Failed to register enum `") + name + "`");
  return true;
}

struct Registrar {
  napi_env env;
  napi_value exports;
  std::map<std::string, napi_value> namespaces;

  bool function(const char* ns, const char* name, const char* nativeName, napi_callback cb) {
    napi_status s = napi_ok;
    napi_value target = namespaces[ns];
    if (!target) {
      s = napi_create_object(env, &target);
      if (s == napi_ok) s = napi_set_named_property(env, exports, ns, target);
      namespaces[ns] = target;
    }
    if (s != napi_ok) return napi::throwStatus(env, s, opt::registerFunction(nativeName));
    return opt::exportFunction(env, target, name, nativeName, cb);
  }
};

napi_value Init(napi_env env, napi_value exports) {
  napi::startMainQueuePump(env);  // only the main thread's environment runs the main queue
  Registrar r{env, exports, {}};
  bool ok = r.function("statusBar", "styleElectronItem", "style_electron_item", StyleElectronItem) &&
            r.function("folderIcon", "setIconForFile", "set_icon_for_file", SetIconForFile) &&
            registerEnum(env, exports, "AuthorizationStatus", kAuthorizationStatus) &&
            r.function("notification", "requestAuthorization", "request_authorization", RequestAuthorization) &&
            r.function("notification", "getAuthorizationStatus", "get_authorization_status",
                       GetAuthorizationStatus) &&
            registerEnum(env, exports, "AuthorizationRequestResult", kAuthorizationRequestResult) &&
            r.function("appActivation", "activate", "activate", Activate) &&
            r.function("appActivation", "isActive", "is_active", IsActive) &&
            r.function("appActivation", "frontmostPid", "frontmost_pid", FrontmostPid) &&
            r.function("settingsWindow", "snapshot", "snapshot", Snapshot) &&
            registerEnum(env, exports, "SettingsWindowState", kSettingsWindowState) &&
            r.function("mouse", "isLeftButtonDown", "is_left_button_down", IsLeftButtonDown) &&
            registerEnum(env, exports, "AnimationBehavior", kAnimationBehavior) &&
            r.function("panel", "setAnimationBehavior", "set_animation_behavior", SetAnimationBehavior) &&
            r.function("panel", "setHidesOnDeactivate", "set_hides_on_deactivate", SetHidesOnDeactivate) &&
            registerEnum(env, exports, "HoverCursorKind", kHoverCursorKind) &&
            r.function("cursor", "applyToUnfocusedWindow", "apply_to_unfocused_window", ApplyToUnfocusedWindow) &&
            r.function("window", "setFrameAnimated", "set_frame_animated", SetFrameAnimated) &&
            r.function("appIcon", "dataUrl", "data_url", DataUrl) &&
            r.function("fileType", "conformsTo", "conforms_to", ConformsTo);
  if (!ok) return nullptr;
  // Tests drive the scripted desktop through here; a real desktop has no such door.
  if (desktop().scripted && !registerScriptedHooks(env, exports, *desktop().model)) return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::darwin

VEXA_NAPI_MODULE(8, addons::darwin::Init)
