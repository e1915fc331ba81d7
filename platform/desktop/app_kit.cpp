#include "platform/desktop/app_kit.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

namespace platform::desktop {

using Json = nlohmann::json;

std::string StatusButton::title() const {
  std::string out;
  for (const auto& run : attributedTitle) out += run.attachment ? std::string(kObjectReplacement) : run.text;
  return out;
}

void StatusButton::setTitle(std::string_view title) {
  attributedTitle.clear();
  if (!title.empty()) attributedTitle.push_back(TitleRun{std::nullopt, std::string(title)});
}

Rect Window::frameAt(std::chrono::steady_clock::time_point now) const {
  if (!animation) return frame;
  const FrameAnimation& a = *animation;
  double elapsed = std::chrono::duration<double>(now - a.start).count();
  if (!(a.duration > 0) || elapsed >= a.duration) return a.to;
  double t = std::max(0.0, elapsed / a.duration);
  auto mix = [t](double p, double q) { return p + (q - p) * t; };
  return Rect{mix(a.from.x, a.to.x), mix(a.from.y, a.to.y), mix(a.from.width, a.to.width),
              mix(a.from.height, a.to.height)};
}

View* AppKitModel::State::view(uint64_t handle) {
  auto it = views.find(handle);
  return it == views.end() ? nullptr : &it->second;
}

Window* AppKitModel::State::window(uint64_t id) {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : &it->second;
}

StatusItem* AppKitModel::State::statusItem(uint64_t id) {
  auto it = statusItems.find(id);
  return it == statusItems.end() ? nullptr : &it->second;
}

int64_t AppKitModel::State::windowNumberAt(Point p) const {
  if (windowNumberSource) return windowNumberSource(p);
  auto now = std::chrono::steady_clock::now();
  for (uint64_t id : windowOrder) {
    auto it = windows.find(id);
    if (it == windows.end() || !it->second.visible) continue;
    if (it->second.frameAt(now).contains(p)) return it->second.number;
  }
  return 0;
}

namespace {

// Handles look like addresses of this process, start at a random base and are never
// reused, so a handle of a destroyed view cannot come to name another one.
uint64_t firstHandle() {
  std::random_device rd;
  return 0x00007f0000000000ULL + (static_cast<uint64_t>(rd() & 0xfffff) << 12);
}

Rect rectFrom(const Json& j, Rect fallback = {}) {
  if (!j.is_array() || j.size() != 4) return fallback;
  return Rect{j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

Json rectJson(const Rect& r) { return Json::array({r.x, r.y, r.width, r.height}); }

}  // namespace

struct AppKitLoader {
  AppKitModel& model;
  AppKitModel::State& s;
  struct IvarRef {
    uint64_t view;
    std::size_t index;
    std::string item;
  };
  std::vector<IvarRef> refs;

  uint64_t next() {
    uint64_t h = model.next_;
    model.next_ += 0x40;
    return h;
  }

  uint64_t view(const Json& j, std::optional<uint64_t> window) {
    uint64_t h = next();
    View v;
    v.id = j.value("id", "");
    v.className = j.value("class", "NSView");
    if (j.contains("toolTip") && j["toolTip"].is_string()) v.toolTip = j["toolTip"].get<std::string>();
    v.frame = rectFrom(j.value("frame", Json()));
    v.window = window;
    if (j.contains("ivars"))
      for (const auto& iv : j["ivars"]) {
        InstanceVariable var{iv.value("name", ""), iv.value("type", ""), std::nullopt};
        if (iv.contains("item") && iv["item"].is_string()) refs.push_back({h, v.ivars.size(), iv["item"]});
        v.ivars.push_back(std::move(var));
      }
    if (!v.id.empty()) s.ids[v.id] = h;
    s.views[h] = v;
    std::vector<uint64_t> subviews;
    if (j.contains("subviews"))
      for (const auto& sub : j["subviews"]) subviews.push_back(view(sub, window));
    s.views[h].subviews = std::move(subviews);
    return h;
  }

  base::Result<void> resolve() {
    for (const auto& r : refs) {
      auto it = s.ids.find(r.item);
      if (it == s.ids.end() || !s.statusItems.count(it->second)) return base::fail("unknown status item " + r.item);
      s.views[r.view].ivars[r.index].statusItem = it->second;
    }
    refs.clear();
    return {};
  }

  base::Result<void> load(const Json& root) {
    s.active = root.value("active", false);
    s.yieldsActivation = root.value("yieldsActivation", true);
    if (root.contains("screens"))
      for (const auto& r : root["screens"]) s.screens.push_back(rectFrom(r));
    if (root.contains("mouse")) {
      s.mouseScripted = true;
      const Json& m = root["mouse"];
      Json loc = m.value("location", Json::array({0, 0}));
      s.mouse.location = Point{loc.at(0).get<double>(), loc.at(1).get<double>()};
      s.mouse.buttons = m.value("buttons", uint64_t{0});
    }
    if (root.contains("statusItems"))
      for (const auto& it : root["statusItems"]) {
        uint64_t h = next();
        StatusItem item{it.value("id", ""), std::nullopt};
        if (it.value("button", true)) {
          StatusButton b;
          b.setTitle(it.value("title", ""));
          if (it.contains("frame")) b.frame = rectFrom(it["frame"]);
          item.button = b;
        }
        if (!item.id.empty()) s.ids[item.id] = h;
        s.statusItems[h] = item;
      }
    if (root.contains("windows"))
      for (const auto& wj : root["windows"]) {
        uint64_t h = next();
        Window w;
        w.id = wj.value("id", "");
        w.number = wj.value("number", int64_t{0});
        w.styleMask = wj.value("styleMask", uint64_t{15});
        w.frame = rectFrom(wj.value("frame", Json()), Rect{0, 0, 400, 300});
        w.visible = wj.value("visible", true);
        w.key = wj.value("key", false);
        w.ignoresMouseEvents = wj.value("ignoresMouseEvents", false);
        if (!w.id.empty()) s.ids[w.id] = h;
        s.windows[h] = w;
        s.windowOrder.push_back(h);
        if (wj.contains("content") && wj["content"].is_object()) s.windows[h].contentView = view(wj["content"], h);
      }
    return resolve();
  }
};

AppKitModel::AppKitModel() : next_(firstHandle()) {}

base::Result<std::unique_ptr<AppKitModel>> AppKitModel::load(std::string_view json) {
  auto model = std::make_unique<AppKitModel>();
  try {
    Json root = json.empty() ? Json::object() : Json::parse(json);
    AppKitLoader loader{*model, model->s_, {}};
    if (auto r = loader.load(root); !r) return base::fail(r.error());
  } catch (const std::exception& e) {
    return base::fail(std::string("bad app kit fixture: ") + e.what());
  }
  return model;
}

std::optional<uint64_t> AppKitModel::handleOf(std::string_view id) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = s_.ids.find(id);
  if (it == s_.ids.end()) return std::nullopt;
  return it->second;
}

void AppKitModel::destroyView(std::string_view id) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = s_.ids.find(id);
  if (it == s_.ids.end() || !s_.views.count(it->second)) return;
  uint64_t h = it->second;
  for (auto& [_, v] : s_.views) std::erase(v.subviews, h);
  for (auto& [_, w] : s_.windows)
    if (w.contentView == h) w.contentView.reset();
  std::function<void(uint64_t)> drop = [&](uint64_t v) {
    auto found = s_.views.find(v);
    if (found == s_.views.end()) return;
    for (uint64_t sub : found->second.subviews) drop(sub);
    s_.views.erase(v);
  };
  drop(h);
}

base::Result<uint64_t> AppKitModel::addView(std::string_view parent, std::string_view viewJson) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = s_.ids.find(parent);
  if (it == s_.ids.end()) return base::fail("unknown parent");
  try {
    Json j = Json::parse(viewJson);
    AppKitLoader loader{*this, s_, {}};
    if (View* p = s_.view(it->second)) {
      uint64_t h = loader.view(j, p->window);
      s_.views[it->second].subviews.push_back(h);
      if (auto r = loader.resolve(); !r) return base::fail(r.error());
      return h;
    }
    if (Window* w = s_.window(it->second)) {
      uint64_t h = loader.view(j, it->second);
      w->contentView = h;
      if (auto r = loader.resolve(); !r) return base::fail(r.error());
      return h;
    }
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
  return base::fail("parent is neither a view nor a window");
}

std::string AppKitModel::describe() {
  std::lock_guard<std::mutex> lock(m_);
  auto now = std::chrono::steady_clock::now();
  Json out = Json::object();
  out["active"] = s_.active;
  out["yieldedTo"] = s_.yieldedTo;
  Json items = Json::object();
  for (const auto& [_, item] : s_.statusItems) {
    if (!item.button) continue;
    const StatusButton& b = *item.button;
    Json runs = Json::array();
    for (const auto& r : b.attributedTitle)
      runs.push_back(r.attachment ? Json{{"attachment", rectJson(*r.attachment)}} : Json{{"text", r.text}});
    items[item.id] = {{"title", b.title()},
                      {"attributedTitle", runs},
                      {"fontSize", b.fontSize ? Json(*b.fontSize) : Json()},
                      {"accessibilityLabel", b.accessibilityLabel ? Json(*b.accessibilityLabel) : Json()},
                      {"frame", rectJson(b.frame)}};
  }
  out["statusItems"] = items;
  Json windows = Json::object();
  for (const auto& [_, w] : s_.windows) {
    Json jw = {{"number", w.number},
               {"frame", rectJson(w.frameAt(now))},
               {"animationBehavior", w.animationBehavior},
               {"hidesOnDeactivate", w.hidesOnDeactivate}};
    if (w.animation)
      jw["animation"] = {{"from", rectJson(w.animation->from)},
                         {"to", rectJson(w.animation->to)},
                         {"duration", w.animation->duration},
                         {"timing", w.animation->timing}};
    windows[w.id] = jw;
  }
  out["windows"] = windows;
  Json views = Json::object();
  for (const auto& [_, v] : s_.views)
    if (!v.id.empty()) views[v.id] = {{"frame", rectJson(v.frame)}};
  out["views"] = views;
  if (s_.cursor)
    out["cursor"] = {{"name", s_.cursor->name},
                     {"size", Json::array({s_.cursor->imageSize.width, s_.cursor->imageSize.height})},
                     {"hotSpot", Json::array({s_.cursor->hotSpot.x, s_.cursor->hotSpot.y})},
                     {"timesSet", s_.cursor->timesSet}};
  else
    out["cursor"] = nullptr;
  return out.dump();
}

std::optional<uint64_t> handleValue(const uint8_t* data, std::size_t size) {
  if (!data || size < 8) return std::nullopt;
  uint64_t v = 0;
  std::memcpy(&v, data, 8);
  if (v == 0) return std::nullopt;
  return v;
}

}  // namespace platform::desktop
