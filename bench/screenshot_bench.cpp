// Screenshot throughput: a 20-page package of gradient and image backgrounds at scale
// 2 (pages per second, peak memory), and the first-use cost of the font database
// over the system's fonts. The benchmark runs on the allocator vexa-slides runs on.
// A 24-page package of text, inline math and charts at scale 1: pages are drawn on
// several threads, each opening its own fonts.
// A real deck end to end (convert, then every page at scale 1, as `vexa-slides
// screenshot deck.pptx` does): argument 1 loads the installed fonts while converting.
// The page encoder alone over the pages of every deck in testdata/pptx (pages per
// second, bytes written).
// A big logo with alpha (opaque shapes on a clear ground, soft edges) decoded.
#include <benchmark/benchmark.h>
#include <unistd.h>


#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "peak_memory.hpp"
#include "platform/fontdb/font_database.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/screenshot.hpp"
#include "base/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

void make_package(const fs::path& dir) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 450; ++y)
    for (int x = 0; x < 800; ++x) rgba.insert(rgba.end(), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255});
  auto png = *pptd::render::encode_png_rgba(800, 450, rgba);
  std::ofstream(dir / "photo.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream manifest(dir / "deck.pptd");
  manifest << "size: [960, 540]\npages:\n";
  for (int i = 1; i <= 20; ++i) {
    manifest << "  - p" << i << ".page\n";
    std::ofstream page(dir / ("p" + std::to_string(i) + ".page"));
    if (i % 2)
      page << "background: {type: image, src: photo.png, fit: cover}\n";
    else
      page << "background: {type: gradient, angle: " << i * 9
           << ", stops: [{color: '#1F6FEB'}, {color: '#FFFFFF', position: 0.5}, {color: '#E5534B', position: 1}]}\n";
  }
}

// Draws every page of the package at `scale` once per iteration.
void screenshot_package(benchmark::State& state, const fs::path& dir, float scale, int pages) {
  pptd::render::ScreenshotSettings s;
  s.output = dir / "out";
  s.scale = scale;
  for (auto _ : state) {
    auto r = pptd::render::run_screenshot(dir, s, [](std::string_view) {});
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * pages);
}

void BM_Screenshot20Pages(benchmark::State& state) {
  ::setenv("PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9", 1);
  const base::testing::TempDir dir("screenshot-bench-");
  make_package(dir.path());
  screenshot_package(state, dir.path(), 2, 20);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_Screenshot20Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void make_text_package(const fs::path& dir) {
  std::ofstream manifest(dir / "deck.pptd");
  manifest << "size: [960, 540]\npages:\n";
  for (int i = 1; i <= 24; ++i) {
    manifest << "  - p" << i << ".page\n";
    std::ofstream page(dir / ("p" + std::to_string(i) + ".page"));
    page << "elements:\n";
    for (int row = 0; row < 6; ++row) {
      page << "  - {elementType: text, bounds: [40, " << 40 + row * 60 << ", 500, 56], content: {text: '"
           << "Quarter " << row + 1 << " of page " << i << ": revenue grew \\(x^" << row + 2
           << " + \\frac{a}{b}\\) while costs, 费用 and 利润, stayed flat', fontSize: " << 14 + row << "}}\n";
    }
    page << "  - {elementType: chart, bounds: [560, 40, 380, 300], legend: {position: bottom},\n"
         << "     series: [{type: bar, encode: {x: q, y: v}}], data: {cols: [q, v], rows: [[Q1, " << i
         << "], [Q2, 4], [Q3, 9], [Q4, " << 24 - i << "]]}}\n";
  }
}

void BM_ScreenshotTextPages(benchmark::State& state) {
  ::setenv("PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9", 1);
  const base::testing::TempDir dir("screenshot-text-bench-");
  make_text_package(dir.path());
  screenshot_package(state, dir.path(), 1, 24);
}
BENCHMARK(BM_ScreenshotTextPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FontDatabaseSystemFonts(benchmark::State& state) {
  std::size_t faces = 0;
  for (auto _ : state) {
    platform::fontdb::Database db;
    faces = db.load_system_fonts().faces_added;
    benchmark::DoNotOptimize(db.query({{"DejaVu Sans"}, 700}));
  }
  state.counters["faces"] = double(faces);
}
BENCHMARK(BM_FontDatabaseSystemFonts)->Unit(benchmark::kMillisecond);

void BM_ScreenshotDeck(benchmark::State& state) {
  ::setenv("PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9", 1);
  const fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx/poi__stress013-math-tables.pptx";
  const base::testing::TempDir dir("screenshot-deck-bench-");
  for (auto _ : state) {
    std::future<platform::fontdb::Database> installed;
    if (state.range(0)) {
      installed = std::async(std::launch::async, [] {
        platform::fontdb::Database db;
        db.load_system_fonts();
        return db;
      });
    }
    fs::remove_all(dir / "package");
    if (auto r = pptd::convert::convert_pptx_to_pptd(deck.string(), (dir / "package").string()); !r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    pptd::render::ScreenshotSettings s;
    s.output = dir / "pages";
    s.scale = 1;
    if (state.range(0)) s.system_fonts = [&](platform::fontdb::Database& into) { into = installed.get(); };
    auto r = pptd::render::run_screenshot(dir / "package", s, [](std::string_view) {});
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 23);
}
BENCHMARK(BM_ScreenshotDeck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every page of every testdata deck, drawn once at scale 1 and kept as pixmaps.
const std::vector<pptd::render::Pixmap>& testdata_pages() {
  static const std::vector<pptd::render::Pixmap> pages = [] {
    ::setenv("PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9", 1);
    std::vector<pptd::render::Pixmap> out;
    const base::testing::TempDir dir("encode-bench-");
    for (const auto& deck : fs::directory_iterator(fs::path(VEXA_SOURCE_DIR) / "testdata/pptx")) {
      if (deck.path().extension() != ".pptx") continue;
      const fs::path package = dir / deck.path().stem(), shots = dir / (deck.path().stem().string() + "-pages");
      if (!pptd::convert::convert_pptx_to_pptd(deck.path().string(), package.string())) continue;
      pptd::render::ScreenshotSettings s;
      s.output = shots;
      s.scale = 1;
      if (!pptd::render::run_screenshot(package, s, [](std::string_view) {})) continue;
      for (const auto& page : fs::directory_iterator(shots)) {
        std::ifstream in(page.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (auto p = pptd::render::decode_image(bytes, nullptr)) out.push_back(std::move(*p));
      }
    }
    return out;
  }();
  return pages;
}

void BM_EncodePagePng(benchmark::State& state) {
  const auto& pages = testdata_pages();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& page : pages) bytes += pptd::render::encode_png(page)->size();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(pages.size()));
  state.counters["pages"] = double(pages.size());
  state.counters["KiB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_EncodePagePng)->Unit(benchmark::kMillisecond);

// 2500 x 2500: opaque discs on a clear ground, a soft ring around each.
void BM_DecodeAlphaPng(benchmark::State& state) {
  const std::uint32_t side = 2500;
  std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      const float dx = float(x % 500) - 250, dy = float(y % 500) - 250, d = std::sqrt(dx * dx + dy * dy);
      const std::uint8_t a = d < 180 ? 255 : d < 200 ? std::uint8_t(255 * (200 - d) / 20) : 0;
      std::uint8_t* p = &rgba[(std::size_t(y) * side + x) * 4];
      p[0] = std::uint8_t(x / 10), p[1] = std::uint8_t(y / 10), p[2] = 90, p[3] = a;
    }
  const auto png = *pptd::render::encode_png_rgba(side, side, rgba);
  for (auto _ : state) {
    auto img = pptd::render::decode_image(png, nullptr);
    if (!img) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_DecodeAlphaPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
