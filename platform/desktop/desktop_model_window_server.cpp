// DesktopModel as the window server: the window list, front to back.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

void DesktopModel::setWindowList(std::vector<WindowEntry> frontToBack) {
  auto lock = s_->hold();
  s_->windows = std::move(frontToBack);
}

std::vector<WindowEntry> DesktopModel::windowList() const {
  auto lock = s_->hold();
  return s_->windows;
}

void DesktopModel::setWindowListUnavailable(bool unavailable) {
  auto lock = s_->hold();
  s_->windowListUnavailable = unavailable;
}

std::optional<std::vector<WindowEntry>> DesktopModel::onScreenWindows() {
  auto lock = s_->hold();
  if (s_->windowListUnavailable) return std::nullopt;
  std::vector<WindowEntry> out;
  for (auto& w : s_->windows)
    if (w.onScreen) out.push_back(w);
  return out;
}

std::optional<std::vector<WindowEntry>> DesktopModel::windowsIncluding(uint32_t number) {
  auto lock = s_->hold();
  if (s_->windowListUnavailable) return std::nullopt;
  std::vector<WindowEntry> out;
  for (auto& w : s_->windows)
    if (w.number == number) out.push_back(w);
  return out;
}

std::optional<std::vector<WindowEntry>> DesktopModel::allWindows() {
  auto lock = s_->hold();
  if (s_->windowListUnavailable) return std::nullopt;
  return s_->windows;
}

}  // namespace platform::desktop
