// A deck whose layout puts one large opaque PNG (a 2000 × 400 banner, clipped to a
// page-wide box) and the same few lines of text on every one of its 20 pages, drawn at
// scale 1 on the threads a screenshot run uses (pages per second): the banner is
// decoded and laid into its box once, the glyphs rasterised once, whatever thread
// draws a page. Arg 1 gives each page a box of its own size, so nothing is laid twice.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "pptd_core/render/screenshot.hpp"

namespace fs = std::filesystem;

namespace {

void write_rgb_png(const fs::path& file, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) rgb.insert(rgb.end(), {std::uint8_t(x * 3), std::uint8_t(y), std::uint8_t((x ^ y) * 5)});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr);
}

void make_package(const fs::path& dir, bool sizes_differ) {
  write_rgb_png(dir / "banner.png", 2000, 400);
  std::ofstream manifest(dir / "deck.pptd");
  manifest << "size: [720, 540]\npages:\n";
  for (int i = 1; i <= 20; ++i) {
    manifest << "  - p" << i << ".page\n";
    std::ofstream page(dir / ("p" + std::to_string(i) + ".page"));
    page << "elements:\n"
         << "  - {elementType: image, src: banner.png, bounds: [0, 380, " << (sizes_differ ? 700 + i : 700)
         << ", 140], cropShape: {shapeName: rect}}\n"
         << "  - {elementType: text, bounds: [40, 40, 640, 60], content: {text: 'Leadership and the light of "
            "attention', fontSize: 32}}\n"
         << "  - {elementType: text, bounds: [40, 120, 640, 300], content: {text: 'Page " << i
         << ": clarity in complex things, warmth, results and decisions that ripen', fontSize: 20}}\n";
  }
}

void BM_ScreenshotRepeatedPicture(benchmark::State& state) {
  ::setenv("PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9", 1);
  const base::testing::TempDir dir("repeated-picture-bench-");
  make_package(dir.path(), state.range(0) != 0);
  pptd::render::ScreenshotSettings s;
  s.output = dir / "out";
  s.scale = 1;
  for (auto _ : state) {
    auto r = pptd::render::run_screenshot(dir.path(), s, [](std::string_view) {});
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_ScreenshotRepeatedPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
