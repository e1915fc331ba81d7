#pragma once
// The process-wide registry of the screen glow's window numbers. The glow inserts and
// removes its panels' numbers; window-owner lookups skip them so the glow never counts
// as the window under the pointer.

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace rr {

class ScreenGlowWindowIDs {
 public:
  std::mutex lock;
  std::unordered_set<uint32_t> values;  // guarded by lock

  void insert(uint32_t id);
  void remove(uint32_t id);
  bool contains(uint32_t id);
};

namespace RecordingScreenGlow {
ScreenGlowWindowIDs& windowIDs();
}

}  // namespace rr
