#pragma once
// One scroll-wheel event as the event tap hands it on: when, which process and window
// (when known), and where on screen.

#include <cstdint>
#include <optional>

#include "RecordReplayCore/pointer_offset.hpp"

namespace rr {

struct ScrollCaptureHint {
  int64_t timestampMs = 0;
  std::optional<int32_t> pid;
  std::optional<uint32_t> windowID;
  Point point;
};

}  // namespace rr
