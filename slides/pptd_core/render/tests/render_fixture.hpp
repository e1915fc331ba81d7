#pragma once
// Test support for the renderer: temporary folders, files, tools run at test time and
// a logger that keeps the warnings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "pptd_core/log/log.hpp"
#include "pptd_core/render/image_codec.hpp"

namespace pptd::render::testing {

namespace fs = std::filesystem;

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("pptd-render-test-") {}
};

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a shell command; true on exit status 0.
inline bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A straight-RGBA PNG of one colour.
inline void write_png(const fs::path& path, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba_pixel) {
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) rgba.insert(rgba.end(), rgba_pixel.begin(), rgba_pixel.end());
  write_bytes(path, *encode_png_rgba(w, h, rgba));
}

inline RasterImage read_png(const fs::path& path) { return *decode_raster(read_bytes(path)); }

inline std::vector<std::uint8_t> pixel(const RasterImage& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Keeps every warning the renderer logs; installed once per test program.
class CollectingLogger : public Logger {
 public:
  static CollectingLogger& install() {
    static CollectingLogger* the = [] {
      // Runs read the user's language; a host without one (LANG=C) would add the
      // locale warning to every run's warnings.
      ::setenv("LANGUAGE", "en_US", 1);
      auto owned = std::make_unique<CollectingLogger>();
      CollectingLogger* raw = owned.get();
      set_logger(std::move(owned));
      set_max_level(LogLevel::Warning);
      return raw;
    }();
    return *the;
  }
  bool enabled(LogLevel level) const override { return level <= LogLevel::Warning; }
  void log(const LogRecord& r) override {
    std::lock_guard g(lock_);
    lines_.push_back(std::string(r.message));
  }
  void flush() override {}
  std::vector<std::string> take() {
    std::lock_guard g(lock_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace pptd::render::testing
