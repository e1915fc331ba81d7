#include "MacCapture/screen_glow_window_ids.hpp"

namespace rr {

void ScreenGlowWindowIDs::insert(uint32_t id) {
  std::lock_guard<std::mutex> g(lock);
  values.insert(id);
}
void ScreenGlowWindowIDs::remove(uint32_t id) {
  std::lock_guard<std::mutex> g(lock);
  values.erase(id);
}
bool ScreenGlowWindowIDs::contains(uint32_t id) {
  std::lock_guard<std::mutex> g(lock);
  return values.count(id) > 0;
}

ScreenGlowWindowIDs& RecordingScreenGlow::windowIDs() {
  static ScreenGlowWindowIDs ids;
  return ids;
}

}  // namespace rr
