#pragma once
// Formulas laid out as the text layout lays them out (text style, baseline at
// y = height), and small helpers over drawn pixmaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/pixmap.hpp"
#include "pptd_core/render/text/inline_math_drawing.hpp"

namespace pptd::render::testing {

struct LaidOutFormula {
  std::vector<morvel::DisplayItem> items;
  double width = 0, height = 0, depth = 0;

  MathRunView view(float font_px) const { return {items, height, font_px}; }
};

// Nothing when the source does not parse; the message goes to `error`.
inline std::optional<LaidOutFormula> lay_out(const std::string& source, std::string* error = nullptr,
                                             morvel::Color color = morvel::kBlack) {
  auto nodes = morvel::parse_formula(source);
  if (!nodes.ok()) {
    if (error) *error = nodes.error().message;
    return std::nullopt;
  }
  morvel::LayoutOptions options;
  options.color = color;
  const morvel::LayoutBox box = morvel::layout_expression(*nodes, options);
  LaidOutFormula out;
  out.width = box.width;
  out.height = box.height;
  out.depth = box.depth;
  morvel::FontNameCache names;
  morvel::to_display_list(box, out.items, names, 0, box.height, 1);
  return out;
}

struct InkBox {
  std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;  // inclusive
  std::size_t pixels = 0;
};

// Pixels whose alpha reaches `threshold`, inside (x0, y0)-(x1, y1) exclusive.
inline InkBox ink_in(const Pixmap& p, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                     std::uint8_t threshold = 32) {
  InkBox box;
  for (std::uint32_t y = y0; y < std::min(y1, p.height()); ++y)
    for (std::uint32_t x = x0; x < std::min(x1, p.width()); ++x)
      if (p.pixel(x, y).a >= threshold) {
        ++box.pixels;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// Black on white, for looking at.
inline Pixmap on_white(const Pixmap& p) {
  Pixmap out = *Pixmap::create(p.width(), p.height());
  for (std::uint32_t y = 0; y < p.height(); ++y)
    for (std::uint32_t x = 0; x < p.width(); ++x) {
      const Rgba8 s = p.pixel(x, y);
      auto over = [&](std::uint8_t c) { return std::uint8_t(c + (255 - s.a)); };
      out.set_pixel(x, y, {over(s.r), over(s.g), over(s.b), 255});
    }
  return out;
}

// Where a test writes the PNGs meant to be looked at.
inline std::filesystem::path output_dir() {
  const char* dir = std::getenv("VEXA_BINARY_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void save_png(const Pixmap& p, const std::filesystem::path& path) {
  auto bytes = encode_png(p);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
}

}  // namespace pptd::render::testing
