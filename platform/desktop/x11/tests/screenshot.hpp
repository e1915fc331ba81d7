#pragma once
// Test support for screenshots of a test's own X server: reading a pixel's colour and
// keeping the picture beside the build for a look.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/desktop/x11/x11_screen_capture.hpp"
#include "platform/overlay/image.hpp"

namespace platform::desktop::x11::testing {

struct Rgb {
  int r, g, b;
};

// The colour at (x, y), rows counted from the top.
inline Rgb pixelAt(const BgraImage& img, int x, int y) {
  const std::uint8_t* p = img.bytes.data() + (std::size_t(y) * img.width + x) * 4;
  return {p[2], p[1], p[0]};
}

// Writes the screenshot as test-output/<name> (PNG) in the build folder named by
// VEXA_BINARY_DIR; without it, nothing.
inline void keepScreenshot(const BgraImage& shot, const char* name) {
  const char* dir = std::getenv("VEXA_BINARY_DIR");
  if (!dir) return;
  overlay::Bitmap png{shot.width, shot.height};
  for (std::size_t i = 0; i < png.rgba.size(); i += 4) {
    png.rgba[i] = shot.bytes[i + 2], png.rgba[i + 1] = shot.bytes[i + 1], png.rgba[i + 2] = shot.bytes[i];
    png.rgba[i + 3] = 255;
  }
  std::filesystem::create_directories(std::filesystem::path(dir) / "test-output");
  (void)png.writePng(std::filesystem::path(dir) / "test-output" / name);
}

}  // namespace platform::desktop::x11::testing
