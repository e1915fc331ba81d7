#include "platform/desktop/desktop_model.hpp"

#include "platform/desktop/app_kit.hpp"
#include "platform/desktop/notification_center.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json_read.hpp"

namespace platform::desktop {

namespace {

using base::json::Json;

std::atomic<uint64_t> nextModelId{1};

struct ModelElement final : AXElementRef::Object {
  ModelElement(uint64_t m, int n) : model(m), node(n) {}
  uint64_t model;
  int node;
  bool equals(const Object& other) const override {
    auto* o = dynamic_cast<const ModelElement*>(&other);
    return o && o->model == model && o->node == node;
  }
  std::size_t hash() const override { return std::hash<uint64_t>()(model * 1000003u + static_cast<uint64_t>(node)); }
};

struct ModelObserver final : AXObserverRef::Object {
  int32_t pid = 0;
  AXObserverCallback callback = nullptr;
  std::set<std::pair<int, std::string>> registrations;
  RunLoop* loop = nullptr;
};

enum class Kind { systemWide, application, element };

struct Node {
  Kind kind = Kind::element;
  std::string id;
  int32_t pid = 0;
  int parent = -1;
  std::vector<int> children;
  std::map<std::string, AXValue, std::less<>> attrs;
  std::map<std::string, int, std::less<>> errors;
  std::map<std::string, int, std::less<>> notificationErrors;
  std::map<std::string, int, std::less<>> writeErrors;
  std::optional<std::vector<std::string>> actions;
  int actionsError = 0;
  std::optional<Rect> frame;
  bool windowNumberGiven = false;
  std::optional<uint32_t> windowNumber;
  std::optional<uint32_t> shownAs;  // the window-server window it is drawn in, when its own number is hidden
  std::chrono::milliseconds delay{0};
  float timeout = 0;
  int timeoutSets = 0;
  int reads = 0;
  bool destroyed = false;
  std::vector<std::pair<int, std::function<void(DesktopModel&)>>> hooks;  // absolute read number
};

struct App {
  RunningApplication info;
  int node = -1;
  std::optional<int> focusedWindow;
  std::optional<int> focusedElement;
  std::optional<int> mainWindow;
  bool hitTestReturnsApp = false;
  bool refusesActivation = false;
  int observerError = 0;
};

struct Bundle {
  SigningIdentifier identifier;
  int staticError = 0;
  int validityError = 0;
  std::set<std::string> satisfies;
};

}  // namespace

struct DesktopModel::State {
  mutable std::recursive_mutex mutex;
  uint64_t modelId = nextModelId++;
  std::vector<Node> nodes;
  std::map<std::string, int, std::less<>> byId;
  std::map<int32_t, App> apps;
  std::optional<int32_t> frontmost;
  std::unique_ptr<AppKitModel> appKit;
  std::unique_ptr<NotificationCenterModel> notifications;
  std::vector<WindowEntry> windows;
  bool windowListUnavailable = false;
  bool windowNumberLookup = true;
  bool remoteRegistration = true;
  bool trusted = true;
  std::optional<bool> lastPrompt;
  std::optional<SessionDictionary> session;
  bool screenCapture = false;
  bool grantOnRequest = false;
  int screenRequests = 0;
  std::map<std::string, Bundle> bundles;
  std::vector<std::weak_ptr<ModelObserver>> observers;
  std::map<uint64_t, std::pair<WorkspaceNotice, Workspace::Handler>> workspaceObservers;
  uint64_t nextToken = 1;
  std::vector<std::string> writes;
  std::function<void(DesktopModel&, const std::string&, const std::string&)> writeHook;
  std::vector<std::string> opened;
  int totalReads = 0;
  int anonymous = 0;

  AXElementRef ref(int node) const { return AXElementRef(std::make_shared<ModelElement>(modelId, node)); }
  int nodeOf(const AXElementRef& e) const {
    auto* m = dynamic_cast<const ModelElement*>(e.object());
    if (!m || m->model != modelId || m->node < 0 || m->node >= static_cast<int>(nodes.size())) return -1;
    return m->node;
  }
  int find(std::string_view id) const {
    auto it = byId.find(id);
    return it == byId.end() ? -1 : it->second;
  }
  int must(std::string_view id) const {
    int n = find(id);
    if (n < 0) throw std::runtime_error("desktop model: no element " + std::string(id));
    return n;
  }
  std::optional<std::string> role(int n) const {
    auto it = nodes[n].attrs.find("AXRole");
    if (it == nodes[n].attrs.end()) return std::nullopt;
    if (auto* s = it->second.get<std::string>()) return *s;
    return std::nullopt;
  }
  int enclosingWindow(int n) const {
    for (int p = nodes[n].parent; p >= 0; p = nodes[p].parent)
      if (nodes[p].kind == Kind::element && role(p) == "AXWindow") return p;
    return -1;
  }
  std::optional<uint32_t> windowNumberOf(int n) const {
    for (int p = n; p >= 0 && nodes[p].kind == Kind::element; p = nodes[p].parent)
      if (nodes[p].windowNumberGiven) return nodes[p].windowNumber;
    return std::nullopt;
  }
  AXArray refs(const std::vector<int>& ns) const {
    AXArray out;
    for (int c : ns)
      if (!nodes[c].destroyed) out.push_back(ref(c));
    return out;
  }
  std::optional<int> live(std::optional<int> n) const {
    if (n && !nodes[*n].destroyed) return n;
    return std::nullopt;
  }

  // One attribute: a value, or an error code.
  std::variant<AXValue, int> attribute(int n, std::string_view name) const {
    const Node& node = nodes[n];
    if (auto e = node.errors.find(name); e != node.errors.end()) return e->second;
    if (auto a = node.attrs.find(name); a != node.attrs.end()) return a->second;
    if (node.kind == Kind::application) {
      const App& app = apps.at(node.pid);
      if (name == "AXRole") return AXValue("AXApplication");
      if (name == "AXTitle" && app.info.localizedName) return AXValue(*app.info.localizedName);
      if (name == "AXWindows" || name == "AXChildren") return AXValue(refs(node.children));
      auto focusAttr = [&](std::optional<int> f) -> std::variant<AXValue, int> {
        if (auto l = live(f)) return AXValue(ref(*l));
        return axerr::noValue;
      };
      if (name == "AXFocusedWindow") return focusAttr(app.focusedWindow);
      if (name == "AXFocusedUIElement") return focusAttr(app.focusedElement);
      if (name == "AXMainWindow") return focusAttr(app.mainWindow);
      return axerr::attributeUnsupported;
    }
    if (node.kind == Kind::systemWide) {
      if (name == "AXRole") return AXValue("AXSystemWide");
      if (name == "AXFocusedApplication" && frontmost && apps.count(*frontmost))
        return AXValue(ref(apps.at(*frontmost).node));
      return axerr::attributeUnsupported;
    }
    if (name == "AXChildren") return AXValue(refs(node.children));
    if (name == "AXParent") {
      if (node.parent >= 0) return AXValue(ref(node.parent));
      return axerr::noValue;
    }
    if (name == "AXWindow") {
      int w = enclosingWindow(n);
      if (w >= 0) return AXValue(ref(w));
      return axerr::noValue;
    }
    if (node.frame && name == "AXPosition") return AXValue(Point{node.frame->x, node.frame->y});
    if (node.frame && name == "AXSize") return AXValue(Size{node.frame->width, node.frame->height});
    if (node.frame && name == "AXFrame") return AXValue(*node.frame);
    return axerr::attributeUnsupported;
  }

  bool rectOf(int n, Rect& out) const {
    const Node& node = nodes[n];
    if (node.frame) {
      out = *node.frame;
      return true;
    }
    return false;
  }
  // Deepest element below n (n included) whose frame holds p; later children lie on top.
  int deepest(int n, Point p) const {
    if (nodes[n].destroyed) return -1;
    for (auto it = nodes[n].children.rbegin(); it != nodes[n].children.rend(); ++it) {
      int hit = deepest(*it, p);
      if (hit >= 0) return hit;
    }
    Rect r;
    if (rectOf(n, r) && r.contains(p)) return n;
    return -1;
  }
};

namespace {

Rect rectFrom(const Json& j) {
  if (!j.is_array() || j.size() != 4) throw std::runtime_error("a rectangle is [x, y, width, height]");
  return Rect{j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

}  // namespace

// Loading ------------------------------------------------------------------------------

namespace {

struct Loader {
  DesktopModel::State& s;
  std::vector<std::tuple<int, std::string, Json>> deferred;  // values naming elements

  int newNode(Kind kind, int32_t pid, int parent, std::string id) {
    Node node;
    node.kind = kind;
    node.pid = pid;
    node.parent = parent;
    if (id.empty()) id = "#" + std::to_string(++s.anonymous);
    node.id = id;
    s.nodes.push_back(std::move(node));
    int n = static_cast<int>(s.nodes.size()) - 1;
    if (!s.byId.emplace(id, n).second) throw std::runtime_error("desktop model: duplicate id " + id);
    return n;
  }

  static std::map<std::string, int, std::less<>> codes(const Json& j) {
    std::map<std::string, int, std::less<>> out;
    if (j.is_object())
      for (auto& [k, v] : j.items()) out[k] = v.get<int>();
    return out;
  }

  AXValue value(const Json& j) {
    if (j.is_string()) return AXValue(j.get<std::string>());
    if (j.is_boolean()) return AXValue(j.get<bool>());
    if (j.is_number_integer()) return AXValue::integer(j.get<int64_t>());
    if (j.is_number()) return AXValue::number(j.get<double>());
    if (j.is_object() && j.size() == 1) {
      auto first = j.begin();
      const std::string& k = first.key();
      const Json& v = first.value();
      if (k == "url") return AXValue(AXURL{v.get<std::string>()});
      if (k == "integer") return AXValue::integer(v.get<int64_t>());
      if (k == "point") return AXValue(Point{v.at(0).get<double>(), v.at(1).get<double>()});
      if (k == "size") return AXValue(Size{v.at(0).get<double>(), v.at(1).get<double>()});
      if (k == "rect") return AXValue(rectFrom(v));
      if (k == "range") return AXValue(AXRange{v.at(0).get<int64_t>(), v.at(1).get<int64_t>()});
      if (k == "error") return AXValue(AXErrorValue{v.get<int>()});
      if (k == "opaque") return AXValue(AXOpaque{v.get<std::string>()});
      if (k == "app") return AXValue(s.ref(s.apps.at(v.get<int32_t>()).node));
      if (k == "element") return AXValue(s.ref(s.must(v.get<std::string>())));
      if (k == "elements") {
        AXArray a;
        for (auto& e : v) a.push_back(s.ref(s.must(e.get<std::string>())));
        return AXValue(std::move(a));
      }
      if (k == "array") {
        AXArray a;
        for (auto& e : v) a.push_back(value(e));
        return AXValue(std::move(a));
      }
    }
    throw std::runtime_error("desktop model: unknown value " + j.dump());
  }

  static bool refersToElements(const Json& j) {
    if (!j.is_object()) return false;
    if (j.contains("element") || j.contains("elements")) return true;
    if (j.contains("array"))
      for (auto& e : j["array"])
        if (refersToElements(e)) return true;
    return false;
  }

  int element(const Json& j, int32_t pid, int parent) {
    int32_t ownPid = j.contains("pid") ? j["pid"].get<int32_t>() : pid;
    int n = newNode(Kind::element, ownPid, parent, j.value("id", std::string()));
    Node& node = s.nodes[n];
    for (auto& [k, v] : j.items()) {
      if (k.rfind("AX", 0) == 0) {
        if (refersToElements(v)) deferred.emplace_back(n, k, v);
        else node.attrs[k] = value(v);
      }
    }
    if (j.contains("frame")) node.frame = rectFrom(j["frame"]);
    node.errors = codes(j.value("errors", Json::object()));
    node.notificationErrors = codes(j.value("notificationErrors", Json::object()));
    node.writeErrors = codes(j.value("writeErrors", Json::object()));
    if (j.contains("actions")) node.actions = j["actions"].get<std::vector<std::string>>();
    node.actionsError = j.value("actionsError", 0);
    node.delay = std::chrono::milliseconds(j.value("delayMs", 0));
    if (j.contains("windowNumber")) {
      node.windowNumberGiven = true;
      if (!j["windowNumber"].is_null()) node.windowNumber = j["windowNumber"].get<uint32_t>();
    }
    if (j.contains("serverWindow")) node.shownAs = j["serverWindow"].get<uint32_t>();
    if (j.contains("children"))
      for (auto& c : j["children"]) {
        int child = element(c, ownPid, n);
        s.nodes[n].children.push_back(child);
      }
    return n;
  }

  void windowEntry(const Json& w, int n) {
    if (!w.value("serverEntry", true) || !s.nodes[n].windowNumber) return;
    WindowEntry e;
    e.ownerPID = s.nodes[n].pid;
    e.number = s.nodes[n].windowNumber;
    e.layer = w.value("layer", int64_t{0});
    e.alpha = w.value("alpha", 1.0);
    if (w.contains("bounds")) e.bounds = rectFrom(w["bounds"]);
    else e.bounds = s.nodes[n].frame;
    e.onScreen = w.value("onScreen", true);
    s.windows.push_back(e);
  }

  static WindowEntry serverWindow(const Json& w) {
    WindowEntry e;
    if (w.contains("pid") && w["pid"].is_number_integer()) e.ownerPID = w["pid"].get<int64_t>();
    if (w.contains("number") && w["number"].is_number_unsigned()) e.number = w["number"].get<uint32_t>();
    if (w.contains("layer") && w["layer"].is_number_integer()) e.layer = w["layer"].get<int64_t>();
    if (w.contains("alpha") && w["alpha"].is_number()) e.alpha = w["alpha"].get<double>();
    if (w.contains("bounds") && w["bounds"].is_array()) e.bounds = rectFrom(w["bounds"]);
    e.onScreen = w.value("onScreen", true);
    return e;
  }

  void resolveDeferred() {
    for (auto& [n, name, v] : deferred) s.nodes[n].attrs[name] = value(v);
    deferred.clear();
  }

  void load(const Json& root) {
    s.trusted = root.value("trusted", true);
    s.windowNumberLookup = root.value("windowNumberLookup", true);
    s.remoteRegistration = root.value("remoteRegistration", true);
    s.windowListUnavailable = root.value("windowListUnavailable", false);
    s.screenCapture = root.value("screenCapture", false);
    newNode(Kind::systemWide, 0, -1, "systemWide");
    if (root.contains("serverWindows"))
      for (auto& w : root["serverWindows"]) s.windows.push_back(serverWindow(w));
    std::vector<std::tuple<int32_t, Json>> focus;
    if (root.contains("apps"))
      for (auto& a : root["apps"]) {
        App app;
        app.info.pid = a.at("pid").get<int32_t>();
        if (a.contains("bundleIdentifier")) app.info.bundleIdentifier = a["bundleIdentifier"].get<std::string>();
        if (a.contains("name")) app.info.localizedName = a["name"].get<std::string>();
        if (a.contains("bundlePath")) app.info.bundlePath = a["bundlePath"].get<std::string>();
        if (a.contains("launchDate")) app.info.launchDateMs = a["launchDate"].get<int64_t>();
        app.info.regular = a.value("regular", true);
        app.info.prohibited = a.value("prohibited", false);
        app.refusesActivation = a.value("refusesActivation", false);
        app.info.terminated = a.value("terminated", false);
        app.hitTestReturnsApp = a.value("hitTestReturnsApp", false);
        app.observerError = a.value("observerError", 0);
        app.node = newNode(Kind::application, app.info.pid, -1, "app:" + std::to_string(app.info.pid));
        Node& an = s.nodes[app.node];
        if (a.contains("attrs"))
          for (auto& [k, v] : a["attrs"].items()) an.attrs[k] = value(v);
        an.errors = codes(a.value("errors", Json::object()));
        an.notificationErrors = codes(a.value("notificationErrors", Json::object()));
        an.writeErrors = codes(a.value("writeErrors", Json::object()));
        int32_t pid = app.info.pid;
        s.apps[pid] = app;
        if (a.contains("windows"))
          for (auto& w : a["windows"]) {
            int n = element(w, pid, s.apps[pid].node);
            s.nodes[s.apps[pid].node].children.push_back(n);
            windowEntry(w, n);
          }
        focus.emplace_back(pid, a);
      }
    resolveDeferred();
    for (auto& [pid, a] : focus) {
      App& app = s.apps[pid];
      if (a.contains("focusedWindow")) app.focusedWindow = s.must(a["focusedWindow"].get<std::string>());
      if (a.contains("focusedElement")) app.focusedElement = s.must(a["focusedElement"].get<std::string>());
      if (a.contains("mainWindow")) app.mainWindow = s.must(a["mainWindow"].get<std::string>());
    }
    if (root.contains("frontmost") && !root["frontmost"].is_null()) s.frontmost = root["frontmost"].get<int32_t>();
    auto appKit = AppKitModel::load(root.contains("appKit") ? root["appKit"].dump() : "");
    if (!appKit) throw std::runtime_error(appKit.error());
    s.appKit = std::move(*appKit);
    auto centre = NotificationCenterModel::load(root.contains("notifications") ? root["notifications"].dump() : "");
    if (!centre) throw std::runtime_error(centre.error());
    s.notifications = std::move(*centre);
    if (root.contains("windowOrder")) {
      std::vector<WindowEntry> ordered;
      for (auto& num : root["windowOrder"]) {
        auto it = std::find_if(s.windows.begin(), s.windows.end(),
                               [&](const WindowEntry& e) { return e.number == num.get<uint32_t>(); });
        if (it != s.windows.end()) {
          ordered.push_back(*it);
          s.windows.erase(it);
        }
      }
      ordered.insert(ordered.end(), s.windows.begin(), s.windows.end());
      s.windows = std::move(ordered);
    }
    if (root.contains("session") && root["session"].is_object()) {
      SessionDictionary d;
      for (auto& [k, v] : root["session"].items()) {
        if (v.is_string()) d[k] = v.get<std::string>();
        else if (v.is_boolean()) d[k] = v.get<bool>();
        else if (v.is_number()) d[k] = v.get<double>();
      }
      s.session = d;
    }
    if (root.contains("bundles"))
      for (auto& b : root["bundles"]) {
        Bundle bundle;
        if (b.contains("signingIdentifier")) {
          auto& id = b["signingIdentifier"];
          if (id.is_string()) bundle.identifier = id.get<std::string>();
          else if (id.is_number()) bundle.identifier = id.get<double>();
        }
        bundle.staticError = b.value("staticError", 0);
        bundle.validityError = b.value("validityError", 0);
        for (auto& r : b.value("satisfies", Json::array())) bundle.satisfies.insert(r.get<std::string>());
        s.bundles[b.at("path").get<std::string>()] = bundle;
      }
  }
};

}  // namespace

DesktopModel::DesktopModel() : s_(std::make_unique<State>()) {}
DesktopModel::~DesktopModel() = default;

base::Result<std::shared_ptr<DesktopModel>> DesktopModel::load(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return base::fail("desktop model: " + parsed.error());
  std::shared_ptr<DesktopModel> model(new DesktopModel());
  try {
    Loader{*model->s_, {}}.load(*parsed);
  } catch (const std::exception& e) {
    return base::fail(std::string("desktop model: ") + e.what());
  }
  return model;
}

base::Result<std::shared_ptr<DesktopModel>> DesktopModel::loadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail("desktop model: cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return load(ss.str());
}

// Scripting -----------------------------------------------------------------------------

#define LOCK std::lock_guard<std::recursive_mutex> lock(s_->mutex)

AXElementRef DesktopModel::element(std::string_view id) const {
  LOCK;
  int n = s_->find(id);
  return n < 0 ? AXElementRef() : s_->ref(n);
}
AXElementRef DesktopModel::appElement(int32_t pid) const {
  LOCK;
  auto it = s_->apps.find(pid);
  return it == s_->apps.end() ? AXElementRef() : s_->ref(it->second.node);
}
std::string DesktopModel::idOf(const AXElementRef& element) const {
  LOCK;
  int n = s_->nodeOf(element);
  return n < 0 ? std::string() : s_->nodes[n].id;
}
void DesktopModel::setAttribute(std::string_view id, std::string_view name, AXValue value) {
  LOCK;
  s_->nodes[s_->must(id)].attrs[std::string(name)] = std::move(value);
}
void DesktopModel::removeAttribute(std::string_view id, std::string_view name) {
  LOCK;
  auto& attrs = s_->nodes[s_->must(id)].attrs;
  if (auto it = attrs.find(name); it != attrs.end()) attrs.erase(it);
}
void DesktopModel::setError(std::string_view id, std::string_view name, std::optional<int> code) {
  LOCK;
  auto& errors = s_->nodes[s_->must(id)].errors;
  if (code) errors[std::string(name)] = *code;
  else if (auto it = errors.find(name); it != errors.end()) errors.erase(it);
}
void DesktopModel::setFrame(std::string_view id, std::optional<Rect> frame) {
  LOCK;
  s_->nodes[s_->must(id)].frame = frame;
}
void DesktopModel::setDelay(std::string_view id, std::chrono::milliseconds delay) {
  LOCK;
  s_->nodes[s_->must(id)].delay = delay;
}
void DesktopModel::setActions(std::string_view id, std::vector<std::string> actions) {
  LOCK;
  s_->nodes[s_->must(id)].actions = std::move(actions);
}
void DesktopModel::setFocus(int32_t pid, std::optional<std::string> window, std::optional<std::string> element) {
  LOCK;
  App& app = s_->apps.at(pid);
  app.focusedWindow = window ? std::optional<int>(s_->must(*window)) : std::nullopt;
  app.focusedElement = element ? std::optional<int>(s_->must(*element)) : std::nullopt;
}
void DesktopModel::setMainWindow(int32_t pid, std::optional<std::string> window) {
  LOCK;
  s_->apps.at(pid).mainWindow = window ? std::optional<int>(s_->must(*window)) : std::nullopt;
}
void DesktopModel::destroy(std::string_view id) {
  LOCK;
  s_->nodes[s_->must(id)].destroyed = true;
}
std::string DesktopModel::addChild(std::string_view parent, std::string_view elementJson) {
  LOCK;
  int p = s_->must(parent);
  auto parsed = base::json::parse(elementJson);
  if (!parsed) throw std::runtime_error("desktop model: " + parsed.error());
  Loader loader{*s_, {}};
  int n = loader.element(*parsed, s_->nodes[p].pid, p);
  loader.resolveDeferred();
  s_->nodes[p].children.push_back(n);
  return s_->nodes[n].id;
}
void DesktopModel::removeChild(std::string_view parent, std::string_view child) {
  LOCK;
  auto& ch = s_->nodes[s_->must(parent)].children;
  int c = s_->must(child);
  ch.erase(std::remove(ch.begin(), ch.end(), c), ch.end());
}
void DesktopModel::onRead(std::string_view id, int nth, std::function<void(DesktopModel&)> action) {
  LOCK;
  Node& node = s_->nodes[s_->must(id)];
  node.hooks.emplace_back(node.reads + nth, std::move(action));
}
int DesktopModel::readCount(std::string_view id) const {
  LOCK;
  return s_->nodes[s_->must(id)].reads;
}
int DesktopModel::totalReads() const {
  LOCK;
  return s_->totalReads;
}
int DesktopModel::timeoutSets(std::string_view id) const {
  LOCK;
  return s_->nodes[s_->must(id)].timeoutSets;
}
void DesktopModel::setWindowNumberLookup(bool available) {
  LOCK;
  s_->windowNumberLookup = available;
}
void DesktopModel::setWindowNumber(std::string_view id, std::optional<uint32_t> number) {
  LOCK;
  Node& node = s_->nodes[s_->must(id)];
  node.windowNumberGiven = true;
  node.windowNumber = number;
}
void DesktopModel::setNotificationError(std::string_view id, std::string_view notification,
                                        std::optional<int> code) {
  LOCK;
  auto& errors = s_->nodes[s_->must(id)].notificationErrors;
  if (code) errors[std::string(notification)] = *code;
  else if (auto it = errors.find(notification); it != errors.end()) errors.erase(it);
}
std::set<std::string> DesktopModel::registeredNotifications(std::string_view id) const {
  LOCK;
  int n = s_->must(id);
  std::set<std::string> out;
  for (auto& w : s_->observers)
    if (auto o = w.lock())
      for (auto& [node, name] : o->registrations)
        if (node == n) out.insert(name);
  return out;
}
int DesktopModel::liveObservers() const {
  LOCK;
  int count = 0;
  for (auto& w : s_->observers)
    if (auto o = w.lock(); o && o->loop) ++count;
  return count;
}
void DesktopModel::setObserverError(int32_t pid, int code) {
  LOCK;
  s_->apps.at(pid).observerError = code;
}
void DesktopModel::post(std::string_view id, std::string_view notification) {
  LOCK;
  int n = s_->must(id);
  AXElementRef element = s_->ref(n);
  // A registration on the application element hears the notification of any of its elements.
  int appNode = -1;
  if (auto app = s_->apps.find(s_->nodes[n].pid); app != s_->apps.end()) appNode = app->second.node;
  for (auto& w : s_->observers) {
    auto o = w.lock();
    if (!o || !o->loop) continue;
    if (!o->registrations.count({n, std::string(notification)}) &&
        !(appNode >= 0 && o->pid == s_->nodes[n].pid && o->registrations.count({appNode, std::string(notification)})))
      continue;
    AXObserverRef ref(o);
    auto callback = o->callback;
    std::string name(notification);
    o->loop->perform([callback, ref, element, name] { callback(ref, element, name); });
  }
}
std::vector<std::string> DesktopModel::writes() const {
  LOCK;
  return s_->writes;
}
void DesktopModel::setWriteError(std::string_view id, std::string_view name, std::optional<int> code) {
  LOCK;
  auto& errors = s_->nodes[s_->must(id)].writeErrors;
  if (code) errors[std::string(name)] = *code;
  else if (auto it = errors.find(name); it != errors.end()) errors.erase(it);
}
void DesktopModel::setTrusted(bool trusted) {
  LOCK;
  s_->trusted = trusted;
}
std::optional<bool> DesktopModel::lastTrustPrompt() const {
  LOCK;
  return s_->lastPrompt;
}
void DesktopModel::setFrontmost(std::optional<int32_t> pid) {
  LOCK;
  s_->frontmost = pid;
}
void DesktopModel::activate(std::optional<int32_t> pid, bool noticeCarriesApp) {
  std::vector<Handler> handlers;
  std::optional<RunningApplication> app;
  {
    LOCK;
    s_->frontmost = pid;
    if (pid && noticeCarriesApp && s_->apps.count(*pid)) app = s_->apps.at(*pid).info;
    for (auto& [token, h] : s_->workspaceObservers)
      if (h.first == WorkspaceNotice::didActivateApplication) handlers.push_back(h.second);
  }
  for (auto& h : handlers) h(app);
}
void DesktopModel::postLaunch(int32_t pid) {
  std::vector<Handler> handlers;
  std::optional<RunningApplication> app;
  {
    LOCK;
    if (s_->apps.count(pid)) app = s_->apps.at(pid).info;
    for (auto& [token, h] : s_->workspaceObservers)
      if (h.first == WorkspaceNotice::didLaunchApplication) handlers.push_back(h.second);
  }
  for (auto& h : handlers) h(app);
}
void DesktopModel::setLaunchDate(int32_t pid, std::optional<int64_t> ms) {
  LOCK;
  s_->apps.at(pid).info.launchDateMs = ms;
}
void DesktopModel::setApplication(RunningApplication info) {
  LOCK;
  auto it = s_->apps.find(info.pid);
  if (it != s_->apps.end()) {
    it->second.info = info;
    return;
  }
  App app;
  app.info = info;
  std::string id = "app:" + std::to_string(info.pid);
  app.node = s_->find(id);
  if (app.node < 0) app.node = Loader{*s_, {}}.newNode(Kind::application, info.pid, -1, id);
  s_->nodes[app.node].destroyed = false;
  s_->apps[info.pid] = app;
}
void DesktopModel::removeApplication(int32_t pid) {
  LOCK;
  auto it = s_->apps.find(pid);
  if (it == s_->apps.end()) return;
  s_->nodes[it->second.node].destroyed = true;
  it->second.info.terminated = true;
}
int DesktopModel::workspaceObservers() const {
  LOCK;
  return static_cast<int>(s_->workspaceObservers.size());
}
std::vector<std::string> DesktopModel::openedURLs() const {
  LOCK;
  return s_->opened;
}
void DesktopModel::setWindowList(std::vector<WindowEntry> frontToBack) {
  LOCK;
  s_->windows = std::move(frontToBack);
}
std::vector<WindowEntry> DesktopModel::windowList() const {
  LOCK;
  return s_->windows;
}
void DesktopModel::setWindowListUnavailable(bool unavailable) {
  LOCK;
  s_->windowListUnavailable = unavailable;
}
void DesktopModel::setSession(std::optional<SessionDictionary> session) {
  LOCK;
  s_->session = std::move(session);
}

// Accessibility --------------------------------------------------------------------------

AXElementRef DesktopModel::application(int32_t pid) {
  LOCK;
  auto it = s_->apps.find(pid);
  if (it != s_->apps.end()) return s_->ref(it->second.node);
  // The platform makes an element for any pid; one without an application answers nothing.
  std::string id = "app:" + std::to_string(pid);
  int n = s_->find(id);
  if (n < 0) {
    n = Loader{*s_, {}}.newNode(Kind::application, pid, -1, id);
    s_->nodes[n].destroyed = true;
  }
  return s_->ref(n);
}

AXElementRef DesktopModel::systemWide() {
  LOCK;
  return s_->ref(0);
}

int DesktopModel::pid(const AXElementRef& element, int32_t& out) {
  LOCK;
  int n = s_->nodeOf(element);
  if (n < 0) return axerr::illegalArgument;
  if (s_->nodes[n].destroyed) return axerr::invalidUIElement;
  if (s_->nodes[n].kind == Kind::systemWide) return axerr::illegalArgument;
  out = s_->nodes[n].pid;
  return axerr::success;
}

namespace {

// Waits out a slow element; true when the messaging timeout cut the request off.
bool waitForAnswer(std::chrono::milliseconds delay, float timeout) {
  if (delay.count() <= 0) return false;
  if (timeout > 0 && delay.count() > timeout * 1000.0f) {
    std::this_thread::sleep_for(std::chrono::duration<float>(timeout));
    return true;
  }
  std::this_thread::sleep_for(delay);
  return false;
}

}  // namespace

int DesktopModel::copyAttribute(const AXElementRef& element, std::string_view name, std::optional<AXValue>& out) {
  std::optional<std::vector<std::string>> names{{std::string(name)}};
  std::optional<AXArray> values;
  int code = copyAttributes(element, *names, values);
  out.reset();
  if (code != axerr::success) return code;
  const AXValue& v = values->front();
  if (auto* e = v.get<AXErrorValue>()) return e->code;
  out = v;
  return axerr::success;
}

int DesktopModel::copyAttributes(const AXElementRef& element, const std::vector<std::string>& names,
                                 std::optional<AXArray>& out) {
  out.reset();
  std::chrono::milliseconds delay{0};
  float timeout = 0;
  std::vector<std::function<void(DesktopModel&)>> due;
  int n;
  {
    LOCK;
    n = s_->nodeOf(element);
    if (n < 0) return axerr::illegalArgument;
    Node& node = s_->nodes[n];
    node.reads++;
    s_->totalReads++;
    for (auto it = node.hooks.begin(); it != node.hooks.end();) {
      if (it->first <= node.reads) {
        due.push_back(std::move(it->second));
        it = node.hooks.erase(it);
      } else {
        ++it;
      }
    }
    delay = node.delay;
    timeout = node.timeout;
  }
  for (auto& action : due) action(*this);
  if (waitForAnswer(delay, timeout)) return axerr::cannotComplete;
  LOCK;
  if (s_->nodes[n].destroyed) return axerr::invalidUIElement;
  AXArray values;
  for (auto& name : names) {
    auto a = s_->attribute(n, name);
    if (auto* v = std::get_if<AXValue>(&a)) values.push_back(*v);
    else values.push_back(AXErrorValue{std::get<int>(a)});
  }
  out = std::move(values);
  return axerr::success;
}

int DesktopModel::setAttribute(const AXElementRef& element, std::string_view name, const AXValue& value) {
  std::function<void(DesktopModel&, const std::string&, const std::string&)> hook;
  std::string id;
  {
    LOCK;
    int n = s_->nodeOf(element);
    if (n < 0) return axerr::illegalArgument;
    Node& node = s_->nodes[n];
    if (node.destroyed) return axerr::invalidUIElement;
    if (auto e = node.writeErrors.find(name); e != node.writeErrors.end()) return e->second;
    node.attrs[std::string(name)] = value;
    s_->writes.push_back(node.id + ":" + std::string(name));
    hook = s_->writeHook;
    id = node.id;
  }
  if (hook) hook(*this, id, std::string(name));
  return axerr::success;
}

void DesktopModel::setWriteHook(std::function<void(DesktopModel&, const std::string&, const std::string&)> hook) {
  LOCK;
  s_->writeHook = std::move(hook);
}

int DesktopModel::elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) {
  std::chrono::milliseconds delay{0};
  float timeout = 0;
  int hit = -1;
  {
    LOCK;
    int r = s_->nodeOf(root);
    if (r < 0) return axerr::illegalArgument;
    if (s_->nodes[r].destroyed) return axerr::invalidUIElement;
    Point p{x, y};
    std::optional<int32_t> onlyPid;
    if (s_->nodes[r].kind == Kind::application) onlyPid = s_->nodes[r].pid;
    if (s_->nodes[r].kind == Kind::element) {
      hit = s_->deepest(r, p);
    } else {
      // Front to back through the window server; the first window holding the point answers.
      for (auto& w : s_->windows) {
        if (!w.onScreen || !w.bounds || !w.bounds->contains(p) || !w.ownerPID || !w.number) continue;
        if (w.alpha && *w.alpha <= 0) continue;
        if (onlyPid && *w.ownerPID != *onlyPid) continue;
        auto app = s_->apps.find(static_cast<int32_t>(*w.ownerPID));
        if (app == s_->apps.end()) continue;
        if (app->second.hitTestReturnsApp) {
          hit = app->second.node;
          break;
        }
        for (int c : s_->nodes[app->second.node].children)
          if ((s_->nodes[c].windowNumber == w.number || s_->nodes[c].shownAs == w.number) && !s_->nodes[c].destroyed)
            hit = s_->deepest(c, p);
        if (hit < 0) hit = app->second.node;
        break;
      }
    }
    if (hit < 0) return axerr::noValue;
    delay = s_->nodes[r].delay;
    timeout = s_->nodes[r].timeout;
  }
  if (waitForAnswer(delay, timeout)) return axerr::cannotComplete;
  LOCK;
  out = s_->ref(hit);
  return axerr::success;
}

int DesktopModel::actionNames(const AXElementRef& element, std::optional<AXValue>& out) {
  LOCK;
  out.reset();
  int n = s_->nodeOf(element);
  if (n < 0) return axerr::illegalArgument;
  Node& node = s_->nodes[n];
  if (node.destroyed) return axerr::invalidUIElement;
  if (node.actionsError) return node.actionsError;
  AXArray names;
  if (node.actions)
    for (auto& a : *node.actions) names.push_back(a);
  out = AXValue(std::move(names));
  return axerr::success;
}

int DesktopModel::setMessagingTimeout(const AXElementRef& element, float seconds) {
  LOCK;
  int n = s_->nodeOf(element);
  if (n < 0) return axerr::illegalArgument;
  s_->nodes[n].timeout = seconds;
  s_->nodes[n].timeoutSets++;
  return axerr::success;
}

bool DesktopModel::hasWindowNumberLookup() {
  LOCK;
  return s_->windowNumberLookup;
}

int DesktopModel::windowNumber(const AXElementRef& element, uint32_t& out) {
  LOCK;
  int n = s_->nodeOf(element);
  if (n < 0) return axerr::illegalArgument;
  if (s_->nodes[n].destroyed) return axerr::invalidUIElement;
  auto number = s_->windowNumberOf(n);
  if (!number) return axerr::failure;
  out = *number;
  return axerr::success;
}

bool DesktopModel::isProcessTrusted(bool prompt) {
  LOCK;
  s_->lastPrompt = prompt;
  return s_->trusted;
}

// Observers ------------------------------------------------------------------------------

int DesktopModel::createObserver(int32_t pid, AXObserverCallback callback, AXObserverRef& out) {
  LOCK;
  if (pid <= 0 || !callback) return axerr::illegalArgument;
  if (auto it = s_->apps.find(pid); it != s_->apps.end() && it->second.observerError)
    return it->second.observerError;
  auto o = std::make_shared<ModelObserver>();
  o->pid = pid;
  o->callback = callback;
  s_->observers.push_back(o);
  out = AXObserverRef(o);
  return axerr::success;
}

int DesktopModel::addNotification(const AXObserverRef& observer, const AXElementRef& element,
                                  std::string_view notification) {
  LOCK;
  auto* o = dynamic_cast<ModelObserver*>(observer.object());
  int n = s_->nodeOf(element);
  if (!o || n < 0) return axerr::illegalArgument;
  Node& node = s_->nodes[n];
  if (node.destroyed) return axerr::invalidUIElement;
  if (auto e = node.notificationErrors.find(notification); e != node.notificationErrors.end()) return e->second;
  if (!o->registrations.emplace(n, std::string(notification)).second) return axerr::notificationAlreadyRegistered;
  return axerr::success;
}

bool DesktopModel::hasRemoteCheckingRegistration() {
  LOCK;
  return s_->remoteRegistration;
}

int DesktopModel::addNotificationCheckingRemote(const AXObserverRef& observer, const AXElementRef& element,
                                                std::string_view notification) {
  return addNotification(observer, element, notification);
}

int DesktopModel::removeNotification(const AXObserverRef& observer, const AXElementRef& element,
                                     std::string_view notification) {
  LOCK;
  auto* o = dynamic_cast<ModelObserver*>(observer.object());
  int n = s_->nodeOf(element);
  if (!o || n < 0) return axerr::illegalArgument;
  return o->registrations.erase({n, std::string(notification)}) ? axerr::success : axerr::notificationNotRegistered;
}

void DesktopModel::schedule(const AXObserverRef& observer, RunLoop& loop) {
  LOCK;
  if (auto* o = dynamic_cast<ModelObserver*>(observer.object())) o->loop = &loop;
}

void DesktopModel::unschedule(const AXObserverRef& observer, RunLoop& loop) {
  LOCK;
  if (auto* o = dynamic_cast<ModelObserver*>(observer.object()); o && o->loop == &loop) o->loop = nullptr;
}

// Window server --------------------------------------------------------------------------

std::optional<std::vector<WindowEntry>> DesktopModel::onScreenWindows() {
  LOCK;
  if (s_->windowListUnavailable) return std::nullopt;
  std::vector<WindowEntry> out;
  for (auto& w : s_->windows)
    if (w.onScreen) out.push_back(w);
  return out;
}

std::optional<std::vector<WindowEntry>> DesktopModel::windowsIncluding(uint32_t number) {
  LOCK;
  if (s_->windowListUnavailable) return std::nullopt;
  std::vector<WindowEntry> out;
  for (auto& w : s_->windows)
    if (w.number == number) out.push_back(w);
  return out;
}

std::optional<std::vector<WindowEntry>> DesktopModel::allWindows() {
  LOCK;
  if (s_->windowListUnavailable) return std::nullopt;
  return s_->windows;
}

// Workspace -----------------------------------------------------------------------------

std::vector<RunningApplication> DesktopModel::runningApplications() {
  LOCK;
  std::vector<RunningApplication> out;
  for (auto& [pid, app] : s_->apps)
    if (!s_->nodes[app.node].destroyed || app.info.terminated) out.push_back(app.info);
  return out;
}

std::optional<RunningApplication> DesktopModel::frontmostApplication() {
  LOCK;
  if (!s_->frontmost) return std::nullopt;
  auto it = s_->apps.find(*s_->frontmost);
  if (it == s_->apps.end()) {
    RunningApplication bare;
    bare.pid = *s_->frontmost;
    return bare;
  }
  return it->second.info;
}

uint64_t DesktopModel::addObserver(WorkspaceNotice notice, Handler handler) {
  LOCK;
  uint64_t token = s_->nextToken++;
  s_->workspaceObservers[token] = {notice, std::move(handler)};
  return token;
}

void DesktopModel::removeObserver(uint64_t token) {
  LOCK;
  s_->workspaceObservers.erase(token);
}

bool DesktopModel::openURL(const std::string& url) {
  LOCK;
  s_->opened.push_back(url);
  return true;
}

bool DesktopModel::activateApplication(int32_t pid) {
  {
    LOCK;
    auto it = s_->apps.find(pid);
    if (it == s_->apps.end() || it->second.info.terminated || it->second.refusesActivation ||
        it->second.info.prohibited)
      return false;
  }
  activate(pid);
  return true;
}

AppKitModel& DesktopModel::appKit() { return *s_->appKit; }
NotificationCenterModel& DesktopModel::notificationCenter() { return *s_->notifications; }

// Code signing ---------------------------------------------------------------------------

int DesktopModel::createStaticCode(const std::string& bundlePath, uint32_t, StaticCode& out) {
  LOCK;
  std::string path = bundlePath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto it = s_->bundles.find(path);
  if (it == s_->bundles.end()) return secerr::staticCodeNotFound;
  if (it->second.staticError) return it->second.staticError;
  out.path = path;
  return secerr::success;
}

int DesktopModel::checkValidity(const StaticCode& code, uint32_t, const CodeRequirement* requirement) {
  LOCK;
  auto it = s_->bundles.find(code.path);
  if (it == s_->bundles.end()) return secerr::staticCodeNotFound;
  if (it->second.validityError) return it->second.validityError;
  if (!requirement) return secerr::success;
  std::string text(requirement->data.begin(), requirement->data.end());
  return it->second.satisfies.count(text) ? secerr::success : secerr::requirementFailed;
}

int DesktopModel::copySigningIdentifier(const StaticCode& code, uint32_t, SigningIdentifier& out) {
  LOCK;
  auto it = s_->bundles.find(code.path);
  if (it == s_->bundles.end()) return secerr::staticCodeNotFound;
  out = it->second.identifier;
  return secerr::success;
}

int DesktopModel::createRequirement(const std::vector<uint8_t>& data, uint32_t, CodeRequirement& out) {
  std::string text(data.begin(), data.end());
  if (text.rfind("invalid", 0) == 0) return secerr::invalidRequirement;
  out.data = data;
  return secerr::success;
}

std::optional<SessionDictionary> DesktopModel::currentDictionary() {
  LOCK;
  return s_->session;
}

void DesktopModel::setScreenCapture(bool granted, bool grantOnRequest) {
  LOCK;
  s_->screenCapture = granted;
  s_->grantOnRequest = grantOnRequest;
}
int DesktopModel::screenCaptureRequests() const {
  LOCK;
  return s_->screenRequests;
}
bool DesktopModel::preflight() {
  LOCK;
  return s_->screenCapture;
}
bool DesktopModel::request() {
  LOCK;
  s_->screenRequests++;
  if (s_->grantOnRequest) s_->screenCapture = true;
  return s_->screenCapture;
}

}  // namespace platform::desktop
