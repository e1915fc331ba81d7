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
  bool followed = false;
  {
    std::lock_guard<std::mutex> g(m_);
    if (auto it = followed_.find(pid); it != followed_.end()) {
      if (it->second.app) return it->second.app;
      generation = it->second.generation;
      followed = true;
    }
  }
  // The live read waits on the bus, whose events are handed on through heard(): never
  // with the lock held.
  auto app = live_->application(pid);
  if (!followed) return app;
  std::lock_guard<std::mutex> g(m_);
  if (auto it = followed_.find(pid); app && it != followed_.end() && it->second.generation == generation)
    it->second.app = app;
  return app;
}

std::optional<EventWindow> FollowedApplicationContext::window(int32_t pid) const { return window(pid, std::nullopt); }

std::optional<EventWindow> FollowedApplicationContext::window(int32_t pid, std::optional<uint32_t> windowID) const {
  uint64_t generation = 0;
  bool followed = false;
  {
    std::lock_guard<std::mutex> g(m_);
    if (auto it = followed_.find(pid); it != followed_.end()) {
      if (auto w = it->second.windows.find(windowID); w != it->second.windows.end()) return w->second;
      generation = it->second.generation;
      followed = true;
    }
  }
  // A window that cannot be confirmed now is asked for again next time.
  auto window = live_->window(pid, windowID);
  if (!followed) return window;
  std::lock_guard<std::mutex> g(m_);
  if (auto it = followed_.find(pid); window && it != followed_.end() && it->second.generation == generation)
    it->second.windows.emplace(windowID, *window);
  return window;
}

}  // namespace rr
