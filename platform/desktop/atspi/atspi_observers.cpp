#include "platform/desktop/atspi/atspi_observers.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/desktop/atspi/atspi_bus.hpp"
#include "platform/desktop/atspi/atspi_pump.hpp"
#include "platform/desktop/run_loop.hpp"

namespace platform::desktop {

namespace {

// A bus object's address: the same object read twice may be two handles.
std::string keyOf(AtspiAccessible* a) {
  AtspiObject* o = ATSPI_OBJECT(a);
  if (!o->app || !o->app->bus_name || !o->path) return {};
  return std::string(o->app->bus_name) + '\n' + o->path;
}

struct Observer final : AXObserverRef::Object {
  ~Observer() override {
    if (loop) atspi::Pump::shared().release();  // dropped while still scheduled
  }
  int32_t pid = 0;
  AXObserverCallback callback = nullptr;
  RunLoop* loop = nullptr;
  struct Registration {
    AXElementRef element;
    std::string name;
    int32_t appPid = 0;  // a registration on the application element hears all of its elements
    std::string key;     // otherwise the one element it was made on
  };
  std::vector<Registration> registrations;
};

Observer* observerOf(const AXObserverRef& ref) { return dynamic_cast<Observer*>(ref.object()); }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isWindowRole(std::string_view role) { return role == "frame" || role == "window" || role == "dialog"; }

}  // namespace

struct AtspiObservers::State {
  BusSource bus;
  std::shared_ptr<AccessibilityBackend> elements;
  std::mutex m;  // taken after the bus lock, never before
  std::vector<std::weak_ptr<Observer>> observers;
  uint64_t sink = 0;

  struct Target {
    int code = axerr::success;
    int32_t appPid = 0;
    std::string key;
  };
  Target classify(const AXElementRef& element);
  void deliver(const atspi::Event& event);
};

const std::vector<std::string>& AtspiObservers::eventTypes() {
  // Never destroyed: the event pump's thread lives for the process and may still stop
  // listening while the process exits.
  static const auto& types = *new std::vector<std::string>{
      "object:state-changed:focused",          "object:state-changed:defunct",
      "object:text-changed",                   "object:text-selection-changed",
      "object:selection-changed",              "object:value-changed",
      "object:property-change:accessible-value", "object:property-change:accessible-name",
      "object:children-changed",               "object:bounds-changed",
      "window:activate",                       "window:deactivate",
      "window:create",                         "document:load-complete"};
  return types;
}

std::vector<std::string> AtspiObservers::notificationsFor(std::string_view type, int detail1, std::string_view role) {
  if (type == "object:state-changed:focused") {
    if (detail1) return {"AXFocusedUIElementChanged"};  // losing the focus is the other's gain
    return {};
  }
  if (type == "object:state-changed:defunct") {
    if (detail1) return {"AXUIElementDestroyed"};
    return {};
  }
  if (startsWith(type, "object:text-changed")) return {"AXValueChanged"};
  if (type == "object:text-selection-changed") return {"AXSelectedTextChanged"};
  if (type == "object:selection-changed") {
    if (role == "table" || role == "tree table" || role == "tree") return {"AXSelectedRowsChanged"};
    return {"AXSelectedChildrenChanged"};
  }
  if (type == "object:value-changed" || type == "object:property-change:accessible-value") return {"AXValueChanged"};
  if (type == "object:property-change:accessible-name") return {"AXTitleChanged"};
  if (startsWith(type, "object:children-changed")) return {"AXLayoutChanged"};
  // Toolkits report the bounds of every widget of an animation frame by frame; only a
  // window's own move or resize is worth a notification.
  if (type == "object:bounds-changed") {
    if (isWindowRole(role)) return {"AXLayoutChanged", "AXWindowMoved", "AXWindowResized"};
    return {};
  }
  if (type == "window:activate") return {"AXFocusedWindowChanged", "AXApplicationActivated"};
  if (type == "window:deactivate") return {"AXApplicationDeactivated"};
  if (type == "window:create") return {"AXWindowCreated"};
  if (type == "document:load-complete") return {"AXLayoutComplete"};
  return {};
}

bool AtspiObservers::isSupported(std::string_view n) {
  static const char* const names[] = {
      "AXFocusedUIElementChanged", "AXUIElementDestroyed",   "AXValueChanged",           "AXSelectedTextChanged",
      "AXSelectedRowsChanged",     "AXSelectedChildrenChanged", "AXTitleChanged",        "AXLayoutChanged",
      "AXWindowMoved",             "AXWindowResized",         "AXFocusedWindowChanged",   "AXApplicationActivated",
      "AXApplicationDeactivated",  "AXWindowCreated",         "AXLayoutComplete"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* s) { return n == s; });
}

AtspiObservers::AtspiObservers(BusSource bus, std::shared_ptr<AccessibilityBackend> elements)
    : state_(std::make_shared<State>()) {
  state_->bus = std::move(bus);
  state_->elements = std::move(elements);
  std::weak_ptr<State> weak = state_;
  state_->sink = atspi::Pump::shared().addSink([weak](const atspi::Event& e) {
    if (auto s = weak.lock()) s->deliver(e);
  });
}

AtspiObservers::~AtspiObservers() { atspi::Pump::shared().removeSink(state_->sink); }

// Which registration an element takes: on the application of a process (all its
// elements), on one bus object, or none with the interface's error.
AtspiObservers::State::Target AtspiObservers::State::classify(const AXElementRef& element) {
  auto b = bus ? bus() : nullptr;
  if (!b) return {axerr::cannotComplete};
  auto knows = [&](int32_t pid) { return pid > 0 && atspi::accessibleOf(b->application(pid)) != nullptr; };
  if (auto* e = atspi::elementOf(element)) {
    if (!e->accessible) return knows(e->pid) ? Target{axerr::success, e->pid} : Target{axerr::cannotComplete};
    atspi::BusGuard guard;
    GError* error = nullptr;
    AtspiRole role = atspi_accessible_get_role(e->accessible, &error);
    if (error) {
      g_error_free(error);
      return {axerr::invalidUIElement};
    }
    if (role == ATSPI_ROLE_APPLICATION) {
      guint pid = atspi_accessible_get_process_id(e->accessible, &error);
      if (error) {
        g_error_free(error);
        return {axerr::invalidUIElement};
      }
      return {axerr::success, static_cast<int32_t>(pid)};
    }
    std::string key = keyOf(e->accessible);
    if (key.empty()) return {axerr::invalidUIElement};
    return {axerr::success, 0, key};
  }
  // An element of the window server: its application is heard once the bus knows it.
  if (!elements) return {axerr::illegalArgument};
  int32_t pid = 0;
  if (elements->pid(element, pid) != axerr::success || pid <= 0) return {axerr::invalidUIElement};
  if (!knows(pid)) return {axerr::cannotComplete};
  std::optional<AXValue> role;
  if (elements->copyAttribute(element, "AXRole", role) != axerr::success || !role) return {axerr::invalidUIElement};
  auto* r = role->get<std::string>();
  if (r && *r == "AXApplication") return {axerr::success, pid};
  return {axerr::notificationUnsupported};
}

void AtspiObservers::State::deliver(const atspi::Event& e) {
  // Only events some registration can hear are looked at closely.
  std::string key;
  bool anyApp = false, anyKey = false;
  {
    std::lock_guard<std::mutex> l(m);
    for (auto& w : observers)
      if (auto o = w.lock(); o && o->loop)
        for (auto& r : o->registrations) {
          anyApp = anyApp || r.appPid == e.pid;
          anyKey = anyKey || !r.key.empty();
        }
  }
  if (!anyApp && !anyKey) return;
  std::string role;
  {
    atspi::BusGuard guard;
    if (anyKey) key = keyOf(e.source);
    if (e.type == "object:selection-changed" || e.type == "object:bounds-changed") {
      GError* error = nullptr;
      if (gchar* name = atspi_accessible_get_role_name(e.source, &error)) {
        role = name;
        g_free(name);
      }
      if (error) g_error_free(error);
    }
  }
  auto names = AtspiObservers::notificationsFor(e.type, e.detail1, role);
  if (names.empty()) return;
  AXElementRef element(std::make_shared<atspi::Element>(e.source));
  std::lock_guard<std::mutex> l(m);
  for (auto& w : observers) {
    auto o = w.lock();
    if (!o || !o->loop) continue;
    for (auto& name : names) {
      bool heard = std::any_of(o->registrations.begin(), o->registrations.end(), [&](const Observer::Registration& r) {
        return r.name == name && ((r.appPid > 0 && r.appPid == e.pid) || (!r.key.empty() && r.key == key));
      });
      if (!heard) continue;
      AXObserverRef ref(o);
      auto callback = o->callback;
      o->loop->perform([callback, ref, element, name] { callback(ref, element, name); });
    }
  }
}

int AtspiObservers::createObserver(int32_t pid, AXObserverCallback callback, AXObserverRef& out) {
  if (pid <= 0 || !callback) return axerr::illegalArgument;
  auto o = std::make_shared<Observer>();
  o->pid = pid;
  o->callback = callback;
  {
    std::lock_guard<std::mutex> l(state_->m);
    std::erase_if(state_->observers, [](auto& w) { return w.expired(); });
    state_->observers.push_back(o);
  }
  out = AXObserverRef(o);
  return axerr::success;
}

int AtspiObservers::addNotification(const AXObserverRef& observer, const AXElementRef& element, std::string_view notification) {
  auto* o = observerOf(observer);
  if (!o || !element) return axerr::illegalArgument;
  if (!isSupported(notification)) return axerr::notificationUnsupported;
  State::Target target = state_->classify(element);
  if (target.code != axerr::success) return target.code;
  {
    std::lock_guard<std::mutex> l(state_->m);
    for (auto& r : o->registrations)
      if (r.name == notification && r.element == element) return axerr::notificationAlreadyRegistered;
    o->registrations.push_back({element, std::string(notification), target.appPid, target.key});
  }
  atspi::Pump::shared().ensureListening();
  return axerr::success;
}

int AtspiObservers::removeNotification(const AXObserverRef& observer, const AXElementRef& element,
                                       std::string_view notification) {
  auto* o = observerOf(observer);
  if (!o || !element) return axerr::illegalArgument;
  std::lock_guard<std::mutex> l(state_->m);
  auto it = std::find_if(o->registrations.begin(), o->registrations.end(),
                         [&](auto& r) { return r.name == notification && r.element == element; });
  if (it == o->registrations.end()) return axerr::notificationNotRegistered;
  o->registrations.erase(it);
  return axerr::success;
}

void AtspiObservers::schedule(const AXObserverRef& observer, RunLoop& loop) {
  auto* o = observerOf(observer);
  if (!o) return;
  {
    std::lock_guard<std::mutex> l(state_->m);
    if (o->loop) return;
    o->loop = &loop;
  }
  atspi::Pump::shared().retain();
}

void AtspiObservers::unschedule(const AXObserverRef& observer, RunLoop& loop) {
  auto* o = observerOf(observer);
  if (!o) return;
  {
    std::lock_guard<std::mutex> l(state_->m);
    if (o->loop != &loop) return;
    o->loop = nullptr;
  }
  atspi::Pump::shared().release();
}

}  // namespace platform::desktop
