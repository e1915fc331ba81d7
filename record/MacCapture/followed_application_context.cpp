#include "MacCapture/followed_application_context.hpp"

namespace rr {

FollowedApplicationContext::FollowedApplicationContext(std::shared_ptr<const ApplicationContextResolving> live)
    : live_(std::move(live)) {}

void FollowedApplicationContext::heard(int32_t pid, bool changed) {
  std::lock_guard<std::mutex> g(m_);
  auto [it, added] = followed_.try_emplace(pid);
  if (added || !changed) return;
  // A read under way when the change came must not be kept: it may predate the change.
  it->second = Kept{it->second.generation + 1, std::nullopt, {}};
}

std::optional<EventApp> FollowedApplicationContext::application(int32_t pid) const {
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = followed_.find(pid);
    if (it == followed_.end()) return live_->application(pid);
    if (it->second.app) return it->second.app;
    generation = it->second.generation;
  }
  auto app = live_->application(pid);
  std::lock_guard<std::mutex> g(m_);
  if (auto it = followed_.find(pid); app && it != followed_.end() && it->second.generation == generation)
    it->second.app = app;
  return app;
}

std::optional<EventWindow> FollowedApplicationContext::window(int32_t pid) const { return window(pid, std::nullopt); }

std::optional<EventWindow> FollowedApplicationContext::window(int32_t pid, std::optional<uint32_t> windowID) const {
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = followed_.find(pid);
    if (it == followed_.end()) return live_->window(pid, windowID);
    if (auto w = it->second.windows.find(windowID); w != it->second.windows.end()) return w->second;
    generation = it->second.generation;
  }
  // A window that cannot be confirmed now is asked for again next time.
  auto window = live_->window(pid, windowID);
  std::lock_guard<std::mutex> g(m_);
  if (auto it = followed_.find(pid); window && it != followed_.end() && it->second.generation == generation)
    it->second.windows.emplace(windowID, *window);
  return window;
}

}  // namespace rr
