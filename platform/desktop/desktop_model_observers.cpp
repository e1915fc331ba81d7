// DesktopModel as the accessibility observers: registrations per element, and the
// notifications a test posts delivered on the observers' run loops.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

void DesktopModel::setNotificationError(std::string_view id, std::string_view notification,
                                        std::optional<int> code) {
  auto lock = s_->hold();
  auto& errors = s_->nodes[s_->must(id)].notificationErrors;
  if (code) errors[std::string(notification)] = *code;
  else if (auto it = errors.find(notification); it != errors.end()) errors.erase(it);
}

std::set<std::string> DesktopModel::registeredNotifications(std::string_view id) const {
  auto lock = s_->hold();
  int n = s_->must(id);
  std::set<std::string> out;
  for (auto& w : s_->observers)
    if (auto o = w.lock())
      for (auto& [node, name] : o->registrations)
        if (node == n) out.insert(name);
  return out;
}

int DesktopModel::liveObservers() const {
  auto lock = s_->hold();
  int count = 0;
  for (auto& w : s_->observers)
    if (auto o = w.lock(); o && o->loop) ++count;
  return count;
}

void DesktopModel::setObserverError(int32_t pid, int code) {
  auto lock = s_->hold();
  s_->apps.at(pid).observerError = code;
}

void DesktopModel::post(std::string_view id, std::string_view notification) {
  auto lock = s_->hold();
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

int DesktopModel::createObserver(int32_t pid, AXObserverCallback callback, AXObserverRef& out) {
  auto lock = s_->hold();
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
  auto lock = s_->hold();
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
  auto lock = s_->hold();
  return s_->remoteRegistration;
}

int DesktopModel::addNotificationCheckingRemote(const AXObserverRef& observer, const AXElementRef& element,
                                                std::string_view notification) {
  return addNotification(observer, element, notification);
}

int DesktopModel::removeNotification(const AXObserverRef& observer, const AXElementRef& element,
                                     std::string_view notification) {
  auto lock = s_->hold();
  auto* o = dynamic_cast<ModelObserver*>(observer.object());
  int n = s_->nodeOf(element);
  if (!o || n < 0) return axerr::illegalArgument;
  return o->registrations.erase({n, std::string(notification)}) ? axerr::success : axerr::notificationNotRegistered;
}

void DesktopModel::schedule(const AXObserverRef& observer, RunLoop& loop) {
  auto lock = s_->hold();
  if (auto* o = dynamic_cast<ModelObserver*>(observer.object())) o->loop = &loop;
}

void DesktopModel::unschedule(const AXObserverRef& observer, RunLoop& loop) {
  auto lock = s_->hold();
  if (auto* o = dynamic_cast<ModelObserver*>(observer.object()); o && o->loop == &loop) o->loop = nullptr;
}

}  // namespace platform::desktop
