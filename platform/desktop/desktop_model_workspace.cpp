// DesktopModel as the workspace: running applications, the frontmost one, activation
// and launch notices, opened URLs.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

void DesktopModel::setFrontmost(std::optional<int32_t> pid) {
  auto lock = s_->hold();
  s_->frontmost = pid;
}

void DesktopModel::activate(std::optional<int32_t> pid, bool noticeCarriesApp) {
  std::vector<Handler> handlers;
  std::optional<RunningApplication> app;
  {
    auto lock = s_->hold();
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
    auto lock = s_->hold();
    if (s_->apps.count(pid)) app = s_->apps.at(pid).info;
    for (auto& [token, h] : s_->workspaceObservers)
      if (h.first == WorkspaceNotice::didLaunchApplication) handlers.push_back(h.second);
  }
  for (auto& h : handlers) h(app);
}

void DesktopModel::setLaunchDate(int32_t pid, std::optional<int64_t> ms) {
  auto lock = s_->hold();
  s_->apps.at(pid).info.launchDateMs = ms;
}

void DesktopModel::setApplication(RunningApplication info) {
  auto lock = s_->hold();
  auto it = s_->apps.find(info.pid);
  if (it != s_->apps.end()) {
    it->second.info = info;
    return;
  }
  App app;
  app.info = info;
  std::string id = "app:" + std::to_string(info.pid);
  app.node = s_->find(id);
  if (app.node < 0) app.node = s_->addNode(Kind::application, info.pid, -1, id);
  s_->nodes[app.node].destroyed = false;
  s_->apps[info.pid] = app;
}

void DesktopModel::removeApplication(int32_t pid) {
  auto lock = s_->hold();
  auto it = s_->apps.find(pid);
  if (it == s_->apps.end()) return;
  s_->nodes[it->second.node].destroyed = true;
  it->second.info.terminated = true;
}

int DesktopModel::workspaceObservers() const {
  auto lock = s_->hold();
  return static_cast<int>(s_->workspaceObservers.size());
}

std::vector<std::string> DesktopModel::openedURLs() const {
  auto lock = s_->hold();
  return s_->opened;
}

std::vector<RunningApplication> DesktopModel::runningApplications() {
  auto lock = s_->hold();
  std::vector<RunningApplication> out;
  for (auto& [pid, app] : s_->apps)
    if (!s_->nodes[app.node].destroyed || app.info.terminated) out.push_back(app.info);
  return out;
}

std::optional<RunningApplication> DesktopModel::frontmostApplication() {
  auto lock = s_->hold();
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
  auto lock = s_->hold();
  uint64_t token = s_->nextToken++;
  s_->workspaceObservers[token] = {notice, std::move(handler)};
  return token;
}

void DesktopModel::removeObserver(uint64_t token) {
  auto lock = s_->hold();
  s_->workspaceObservers.erase(token);
}

bool DesktopModel::openURL(const std::string& url) {
  auto lock = s_->hold();
  s_->opened.push_back(url);
  return true;
}

bool DesktopModel::activateApplication(int32_t pid) {
  {
    auto lock = s_->hold();
    auto it = s_->apps.find(pid);
    if (it == s_->apps.end() || it->second.info.terminated || it->second.refusesActivation ||
        it->second.info.prohibited)
      return false;
  }
  activate(pid);
  return true;
}

}  // namespace platform::desktop
