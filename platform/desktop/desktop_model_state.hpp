#pragma once
// The scripted desktop's data, shared by the files that implement DesktopModel one
// interface each; private to them.

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/json_read.hpp"
#include "platform/desktop/app_kit.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/desktop/notification_center.hpp"

namespace platform::desktop {

namespace model {

using base::json::Json;

inline std::atomic<uint64_t> nextModelId{1};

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

Rect rectFrom(const Json& j);

}  // namespace model

using model::App;
using model::Bundle;
using model::Json;
using model::Kind;
using model::ModelElement;
using model::ModelObserver;
using model::Node;

struct DesktopModel::State {
  mutable std::recursive_mutex mutex;
  uint64_t modelId = model::nextModelId++;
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

  // The model's one lock, taken by every call and released before a test's hook or
  // handler runs.
  std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock<std::recursive_mutex>(mutex); }
  // A new node; an empty id becomes "#<n>". A duplicate id is a fault of the fixture.
  int addNode(Kind kind, int32_t pid, int parent, std::string id);
};

namespace model {

// Reads a whole fixture into an empty model (desktop_model_fixture.cpp).
void loadFixture(DesktopModel::State& s, const Json& root);
// Adds one element (fixture form) under parent, with its children; returns its node.
int loadElement(DesktopModel::State& s, const Json& element, int32_t pid, int parent);

}  // namespace model

}  // namespace platform::desktop
