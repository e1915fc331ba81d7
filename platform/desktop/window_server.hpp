#pragma once
// The window server's window list. Each entry holds only the fields that were present
// with the expected type; a missing or ill-typed field is absent.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop {

struct WindowEntry {
  std::optional<int64_t> ownerPID;
  std::optional<uint32_t> number;
  std::optional<int64_t> layer;
  std::optional<double> alpha;
  std::optional<Rect> bounds;
  bool onScreen = true;
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;
  // On-screen windows, front to back; absent when the list cannot be had.
  virtual std::optional<std::vector<WindowEntry>> onScreenWindows() = 0;
  // The list relative to one window that includes only that window.
  virtual std::optional<std::vector<WindowEntry>> windowsIncluding(uint32_t number) = 0;
  // Every window, on and off screen, front to back.
  virtual std::optional<std::vector<WindowEntry>> allWindows() = 0;
};

}  // namespace platform::desktop
