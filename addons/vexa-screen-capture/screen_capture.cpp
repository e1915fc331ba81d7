#include "vexa-screen-capture/screen_capture.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/x11/x11_screen_capture.hpp"

namespace addons::screen_capture {
namespace x11 = platform::desktop::x11;
namespace {

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0 || i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

class Stages {
 public:
  explicit Stages(const std::function<void(const std::string&)>& sink)
      : on_(std::getenv(std::string(kDebugVariable).c_str()) != nullptr), sink_(sink),
        start_(std::chrono::steady_clock::now()) {}
  void log(std::string_view stage) const {
    if (!on_) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "[vexa-screen-capture] " + std::string(stage) + " +" + std::to_string(std::max<long long>(ms, 0)) + "ms\n";
    if (sink_) sink_(line);
    else std::fwrite(line.data(), 1, line.size(), stderr);
  }

 private:
  bool on_;
  const std::function<void(const std::string&)>& sink_;
  std::chrono::steady_clock::time_point start_;
};

base::Result<CaptureResult> readbackBgra(x11::BgraImage image, std::optional<std::pair<std::int64_t, std::int64_t>> want,
                                         const Stages& stages) {
  const std::uint64_t iw = image.width, ih = image.height;
  if (want && (static_cast<std::int64_t>(iw) != want->first || static_cast<std::int64_t>(ih) != want->second))
    return base::fail("capture frame mismatch: image " + std::to_string(iw) + "x" + std::to_string(ih) + ", want " +
                      std::to_string(want->first) + "x" + std::to_string(want->second));
  std::uint64_t n = 0;
  if (__builtin_mul_overflow(iw, ih, &n) || __builtin_mul_overflow(n, 4u, &n))
    return base::fail("readback failed: Internal error: the pixel byte count overflows");
  if (image.bytes.size() != n) return base::fail("readback failed: Internal error: Failed to render CGImage into BGRA buffer");
  stages.log("bgra-readback");
  stages.log("done");
  return CaptureResult{image.width, image.height, std::move(image.bytes)};
}

}  // namespace

CaptureBackend chooseCaptureBackend() {
  if (const char* v = std::getenv(std::string(kBackendVariable).c_str()); v && validUtf8(v)) {
    if (std::strcmp(v, "cgwindowlist") == 0) return CaptureBackend::WindowList;
    if (std::strcmp(v, "sck") == 0) return CaptureBackend::ScreenCaptureKit;
  }
  return x11::hasComposition() ? CaptureBackend::ScreenCaptureKit : CaptureBackend::WindowList;
}

std::optional<std::string_view> checkRequest(const CaptureRequest& r) {
  if (r.width == 0 || r.height == 0) return kEmptyRect;
  if (!(r.scaleFactor > 0)) return kBadScale;
  if (r.displayWidth == 0 || r.displayHeight == 0) return kEmptyDisplay;
  return std::nullopt;
}

ClampedRect clampCaptureRect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                             std::uint32_t displayWidth, std::uint32_t displayHeight) {
  const std::int64_t dw = displayWidth, dh = displayHeight;
  ClampedRect r;
  r.x = std::clamp<std::int64_t>(x, 0, dw - 1);
  r.y = std::clamp<std::int64_t>(y, 0, dh - 1);
  r.width = std::clamp<std::int64_t>(width, 1, dw - r.x);
  r.height = std::clamp<std::int64_t>(height, 1, dh - r.y);
  return r;
}

std::vector<std::uint64_t> handlePointers(const std::vector<std::pair<const std::uint8_t*, std::size_t>>& handles) {
  std::vector<std::uint64_t> out;
  for (const auto& [data, size] : handles) {
    if (size < 8) continue;
    std::uint64_t p = 0;
    std::memcpy(&p, data, 8);
    if (p != 0) out.push_back(p);
  }
  return out;
}

std::vector<std::uint32_t> resolveWindowNumbers(const std::vector<std::uint64_t>& pointers) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t p : pointers)
    if (auto number = x11::topLevelOf(p); number && *number != 0) out.push_back(*number);
  return out;
}

base::Result<CaptureResult> executeCapture(const CaptureRequest& r, const std::vector<std::uint32_t>& windowNumbers,
                                           const std::function<void(const std::string&)>& debug) {
  const CaptureBackend backend = chooseCaptureBackend();
  Stages stages(debug);
  const ClampedRect c = clampCaptureRect(r.x, r.y, r.width, r.height, r.displayWidth, r.displayHeight);

  if (backend == CaptureBackend::WindowList) {
    const double s = r.scaleFactor;
    x11::PixelRect rect{std::llround(r.originX + c.x / s), std::llround(r.originY + c.y / s), std::llround(c.width / s),
                        std::llround(c.height / s)};
    auto image = rect.width > 0 && rect.height > 0 ? x11::captureScreen(0, rect)
                                                   : base::Result<x11::BgraImage>(base::fail("empty"));
    if (!image) return base::fail("cgwindowlist capture failed (screen recording permission?)");
    stages.log("capture-image");
    return readbackBgra(std::move(*image), std::nullopt, stages);
  }

  if (!x11::hasComposition()) return base::fail("screencapturekit requires macOS 14.4+");
  auto screens = x11::screens();
  std::optional<x11::ScreenInfo> screen;
  std::vector<std::uint32_t> windows;
  if (screens) {
    for (const auto& sc : *screens)
      if (sc.number == r.displayId) {
        screen = sc;
        break;
      }
    if (screen) {
      auto listed = x11::topLevelWindows(screen->number);
      if (!listed) screens = base::fail(listed.error());
      else windows = std::move(*listed);
    }
  }
  if (!screens)
    return base::fail("shareable content failed (screen recording permission?): No shareable content available: "
                      "Content unavailable: " + screens.error());
  stages.log("shareable-content");
  if (!screen) return base::fail("display " + std::to_string(r.displayId) + " not found");
  std::vector<std::uint32_t> excluded;
  for (std::uint32_t w : windows)
    if (std::find(windowNumbers.begin(), windowNumbers.end(), w) != windowNumbers.end()) excluded.push_back(w);
  stages.log("filter");
  const x11::PixelRect rect{c.x, c.y, c.width, c.height};
  auto image = excluded.empty() ? x11::captureScreen(screen->number, rect)
                                : x11::captureScreenExcluding(screen->number, rect, excluded);
  if (!image) return base::fail("screenshot failed: Screenshot capture failed: Screenshot error: " + image.error());
  stages.log("capture-image");
  return readbackBgra(std::move(*image), std::make_pair(c.width, c.height), stages);
}

}  // namespace addons::screen_capture
