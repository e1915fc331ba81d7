// DesktopModel: the element trees of the applications, as a test scripts and inspects them.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

AXElementRef DesktopModel::element(std::string_view id) const {
  auto lock = s_->hold();
  int n = s_->find(id);
  return n < 0 ? AXElementRef() : s_->ref(n);
}

AXElementRef DesktopModel::appElement(int32_t pid) const {
  auto lock = s_->hold();
  auto it = s_->apps.find(pid);
  return it == s_->apps.end() ? AXElementRef() : s_->ref(it->second.node);
}

std::string DesktopModel::idOf(const AXElementRef& element) const {
  auto lock = s_->hold();
  int n = s_->nodeOf(element);
  return n < 0 ? std::string() : s_->nodes[n].id;
}

void DesktopModel::setAttribute(std::string_view id, std::string_view name, AXValue value) {
  auto lock = s_->hold();
  s_->nodes[s_->must(id)].attrs[std::string(name)] = std::move(value);
}

void DesktopModel::removeAttribute(std::string_view id, std::string_view name) {
  auto lock = s_->hold();
  auto& attrs = s_->nodes[s_->must(id)].attrs;
  if (auto it = attrs.find(name); it != attrs.end()) attrs.erase(it);
}

void DesktopModel::setError(std::string_view id, std::string_view name, std::optional<int> code) {
  auto lock = s_->hold();
  auto& errors = s_->nodes[s_->must(id)].errors;
  if (code) errors[std::string(name)] = *code;
  else if (auto it = errors.find(name); it != errors.end()) errors.erase(it);
}

void DesktopModel::setFrame(std::string_view id, std::optional<Rect> frame) {
  auto lock = s_->hold();
  s_->nodes[s_->must(id)].frame = frame;
}

void DesktopModel::setDelay(std::string_view id, std::chrono::milliseconds delay) {
  auto lock = s_->hold();
  s_->nodes[s_->must(id)].delay = delay;
}

void DesktopModel::setActions(std::string_view id, std::vector<std::string> actions) {
  auto lock = s_->hold();
  s_->nodes[s_->must(id)].actions = std::move(actions);
}

void DesktopModel::setFocus(int32_t pid, std::optional<std::string> window, std::optional<std::string> element) {
  auto lock = s_->hold();
  App& app = s_->apps.at(pid);
  app.focusedWindow = window ? std::optional<int>(s_->must(*window)) : std::nullopt;
  app.focusedElement = element ? std::optional<int>(s_->must(*element)) : std::nullopt;
}

void DesktopModel::setMainWindow(int32_t pid, std::optional<std::string> window) {
  auto lock = s_->hold();
  s_->apps.at(pid).mainWindow = window ? std::optional<int>(s_->must(*window)) : std::nullopt;
}

void DesktopModel::destroy(std::string_view id) {
  auto lock = s_->hold();
  s_->nodes[s_->must(id)].destroyed = true;
}

std::string DesktopModel::addChild(std::string_view parent, std::string_view elementJson) {
  auto lock = s_->hold();
  int p = s_->must(parent);
  auto parsed = base::json::parse(elementJson);
  if (!parsed) throw std::runtime_error("desktop model: " + parsed.error());
  int n = model::loadElement(*s_, *parsed, s_->nodes[p].pid, p);
  s_->nodes[p].children.push_back(n);
  return s_->nodes[n].id;
}

void DesktopModel::removeChild(std::string_view parent, std::string_view child) {
  auto lock = s_->hold();
  auto& ch = s_->nodes[s_->must(parent)].children;
  int c = s_->must(child);
  ch.erase(std::remove(ch.begin(), ch.end(), c), ch.end());
}

void DesktopModel::onRead(std::string_view id, int nth, std::function<void(DesktopModel&)> action) {
  auto lock = s_->hold();
  Node& node = s_->nodes[s_->must(id)];
  node.hooks.emplace_back(node.reads + nth, std::move(action));
}

int DesktopModel::readCount(std::string_view id) const {
  auto lock = s_->hold();
  return s_->nodes[s_->must(id)].reads;
}

int DesktopModel::totalReads() const {
  auto lock = s_->hold();
  return s_->totalReads;
}

int DesktopModel::timeoutSets(std::string_view id) const {
  auto lock = s_->hold();
  return s_->nodes[s_->must(id)].timeoutSets;
}

void DesktopModel::setWindowNumber(std::string_view id, std::optional<uint32_t> number) {
  auto lock = s_->hold();
  Node& node = s_->nodes[s_->must(id)];
  node.windowNumberGiven = true;
  node.windowNumber = number;
}

std::vector<std::string> DesktopModel::writes() const {
  auto lock = s_->hold();
  return s_->writes;
}

void DesktopModel::setWriteError(std::string_view id, std::string_view name, std::optional<int> code) {
  auto lock = s_->hold();
  auto& errors = s_->nodes[s_->must(id)].writeErrors;
  if (code) errors[std::string(name)] = *code;
  else if (auto it = errors.find(name); it != errors.end()) errors.erase(it);
}

}  // namespace platform::desktop
