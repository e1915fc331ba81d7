// DesktopModel as the accessibility interface: elements answer reads and writes, hit
// tests and window numbers, slowed by their delays and cut off by their timeouts.
#include "platform/desktop/desktop_model_state.hpp"

#include <thread>

namespace platform::desktop {

void DesktopModel::setWindowNumberLookup(bool available) {
  auto lock = s_->hold();
  s_->windowNumberLookup = available;
}

void DesktopModel::setTrusted(bool trusted) {
  auto lock = s_->hold();
  s_->trusted = trusted;
}

std::optional<bool> DesktopModel::lastTrustPrompt() const {
  auto lock = s_->hold();
  return s_->lastPrompt;
}

void DesktopModel::setWriteHook(std::function<void(DesktopModel&, const std::string&, const std::string&)> hook) {
  auto lock = s_->hold();
  s_->writeHook = std::move(hook);
}

AXElementRef DesktopModel::application(int32_t pid) {
  auto lock = s_->hold();
  auto it = s_->apps.find(pid);
  if (it != s_->apps.end()) return s_->ref(it->second.node);
  // The platform makes an element for any pid; one without an application answers nothing.
  std::string id = "app:" + std::to_string(pid);
  int n = s_->find(id);
  if (n < 0) {
    n = s_->addNode(Kind::application, pid, -1, id);
    s_->nodes[n].destroyed = true;
  }
  return s_->ref(n);
}

AXElementRef DesktopModel::systemWide() {
  auto lock = s_->hold();
  return s_->ref(0);
}

int DesktopModel::pid(const AXElementRef& element, int32_t& out) {
  auto lock = s_->hold();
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
    auto lock = s_->hold();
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
  auto lock = s_->hold();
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
    auto lock = s_->hold();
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

int DesktopModel::elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) {
  std::chrono::milliseconds delay{0};
  float timeout = 0;
  int hit = -1;
  {
    auto lock = s_->hold();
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
  auto lock = s_->hold();
  out = s_->ref(hit);
  return axerr::success;
}

int DesktopModel::actionNames(const AXElementRef& element, std::optional<AXValue>& out) {
  auto lock = s_->hold();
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
  auto lock = s_->hold();
  int n = s_->nodeOf(element);
  if (n < 0) return axerr::illegalArgument;
  s_->nodes[n].timeout = seconds;
  s_->nodes[n].timeoutSets++;
  return axerr::success;
}

bool DesktopModel::hasWindowNumberLookup() {
  auto lock = s_->hold();
  return s_->windowNumberLookup;
}

int DesktopModel::windowNumber(const AXElementRef& element, uint32_t& out) {
  auto lock = s_->hold();
  int n = s_->nodeOf(element);
  if (n < 0) return axerr::illegalArgument;
  if (s_->nodes[n].destroyed) return axerr::invalidUIElement;
  auto number = s_->windowNumberOf(n);
  if (!number) return axerr::failure;
  out = *number;
  return axerr::success;
}

bool DesktopModel::isProcessTrusted(bool prompt) {
  auto lock = s_->hold();
  s_->lastPrompt = prompt;
  return s_->trusted;
}

}  // namespace platform::desktop
