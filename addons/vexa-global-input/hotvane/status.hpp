#pragma once
// The tap status script reads: 0 running, 1 silent (no working tap), 2 cooldown (named
// for script but never written).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace hotvane {

using TapStatus = std::shared_ptr<std::atomic<std::uint8_t>>;

inline std::string_view statusText(std::uint8_t value) {
  if (value == 0) return "running";
  if (value == 2) return "cooldown";
  return "silent";
}

}  // namespace hotvane
