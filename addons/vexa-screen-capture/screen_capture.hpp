#pragma once
// Capture of one rectangle of a display as BGRA for the vexa-screen-capture add-on: the
// backend choice, option checks, the clamp, window-number resolution and the capture
// itself with its debug stages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace addons::screen_capture {

inline constexpr std::string_view kOptionsType = "CaptureRectOptions";
inline constexpr std::string_view kEmptyRect = "capture rect must be non-empty";
inline constexpr std::string_view kBadScale = "scale factor must be positive";
inline constexpr std::string_view kEmptyDisplay = "display bounds must be non-empty";
inline constexpr std::string_view kNotMainThread = "window handles must be resolved on the main thread";
inline constexpr std::string_view kBackendVariable = "VEXA_SCREEN_CAPTURE_BACKEND";
inline constexpr std::string_view kDebugVariable = "VEXA_SCREEN_CAPTURE_DEBUG";

// ScreenCaptureKit: the composing capture that can leave windows out. WindowList: one
// composite of everything on screen.
enum class CaptureBackend { ScreenCaptureKit, WindowList };

// "cgwindowlist" or "sck" in the variable (exact, valid UTF-8) decide; otherwise the
// composing capture when the display server composes windows off screen.
CaptureBackend chooseCaptureBackend();

struct CaptureRequest {
  std::uint32_t displayId = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t displayWidth = 0;
  std::uint32_t displayHeight = 0;
  double scaleFactor = 0;
  double originX = 0;
  double originY = 0;
};

struct ClampedRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const ClampedRect&, const ClampedRect&) = default;
};

std::optional<std::string_view> checkRequest(const CaptureRequest& r);
// Moves the rectangle into the display (not cut), at least one pixel each way.
ClampedRect clampCaptureRect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                             std::uint32_t displayWidth, std::uint32_t displayHeight);

// The 8-byte addresses at the start of each handle of at least 8 bytes, zeros skipped.
std::vector<std::uint64_t> handlePointers(const std::vector<std::pair<const std::uint8_t*, std::size_t>>& handles);
// The window numbers behind the handles, in order, duplicates kept. A handle that names no
// live window is skipped, never followed.
std::vector<std::uint32_t> resolveWindowNumbers(const std::vector<std::uint64_t>& pointers);

struct CaptureResult {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;
};

// The worker's job. `debug` receives each stage line when the debug variable is set.
base::Result<CaptureResult> executeCapture(const CaptureRequest& r, const std::vector<std::uint32_t>& windowNumbers,
                                           const std::function<void(const std::string&)>& debug = {});

}  // namespace addons::screen_capture
