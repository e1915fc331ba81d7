// DesktopModel's fixtures: the JSON a test describes a desktop in, read into the model.
// The keys are documented in tests/desktop_fixture_schema.json.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

namespace model {

Rect rectFrom(const Json& j) {
  if (!j.is_array() || j.size() != 4) throw std::runtime_error("a rectangle is [x, y, width, height]");
  return Rect{j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

namespace {

struct Loader {
  DesktopModel::State& s;
  std::vector<std::tuple<int, std::string, Json>> deferred;  // values naming elements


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
    int n = s.addNode(Kind::element, ownPid, parent, j.value("id", std::string()));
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
    s.addNode(Kind::systemWide, 0, -1, "systemWide");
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
        app.node = s.addNode(Kind::application, app.info.pid, -1, "app:" + std::to_string(app.info.pid));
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

void loadFixture(DesktopModel::State& s, const Json& root) { Loader{s, {}}.load(root); }

int loadElement(DesktopModel::State& s, const Json& element, int32_t pid, int parent) {
  Loader loader{s, {}};
  int n = loader.element(element, pid, parent);
  loader.resolveDeferred();
  return n;
}

}  // namespace model

int DesktopModel::State::addNode(Kind kind, int32_t pid, int parent, std::string id) {
  Node node;
  node.kind = kind;
  node.pid = pid;
  node.parent = parent;
  if (id.empty()) id = "#" + std::to_string(++anonymous);
  node.id = id;
  nodes.push_back(std::move(node));
  int n = static_cast<int>(nodes.size()) - 1;
  if (!byId.emplace(id, n).second) throw std::runtime_error("desktop model: duplicate id " + id);
  return n;
}

}  // namespace platform::desktop
