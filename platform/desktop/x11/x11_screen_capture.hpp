#pragma once
// Screen images from the X server: one rectangle of a screen as tightly packed BGRA
// (alpha 255). With windows to leave out, the picture is composed window by window from
// the Composite extension's per-window storage, bottom to top, over the desktop, so what
// lay under a left-out window shows through. Under a compositing manager the screen is
// taken as it shows and only where a left-out window lies composed anew, over the desktop
// as the manager paints it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/desktop/screen_capture_access.hpp"

namespace platform::desktop::x11 {

// Capturing the screen is granted when the server lets this client read the root window
// (a server with access control may refuse it). There is no one to ask on X: a request is
// the same check.
class X11ScreenCaptureAccess final : public ScreenCaptureAccess {
 public:
  bool preflight() override;
  bool request() override { return preflight(); }
};

struct PixelRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct BgraImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;  // width * height * 4
};

struct ScreenInfo {
  std::uint32_t number = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Whether the server named by DISPLAY composes windows off screen (Composite 0.2 or later).
bool hasComposition();
// The screens of the server; fails when it cannot be reached.
base::Result<std::vector<ScreenInfo>> screens();
// The top-level windows (children of the screen's root) that are mapped, bottom to top.
base::Result<std::vector<std::uint32_t>> topLevelWindows(std::uint32_t screen);
// The top-level window that holds `window` (itself when top-level); nullopt when the id
// names no live window. Never touches anything but the server.
std::optional<std::uint32_t> topLevelOf(std::uint64_t window);

// The rectangle of the screen, everything shown. Fails when the server refuses (e.g. the
// rectangle leaves the screen).
base::Result<BgraImage> captureScreen(std::uint32_t screen, const PixelRect& rect);
// The rectangle composed without the listed top-level windows.
base::Result<BgraImage> captureScreenExcluding(std::uint32_t screen, const PixelRect& rect,
                                               const std::vector<std::uint32_t>& excluded);

}  // namespace platform::desktop::x11
