// Element drawing at scale 2: a page holding every preset shape, a page of 200 icons
// (the first page also pays for building the glyph table and parsing each glyph), a
// smooth line through 1,000 points, a 4000 × 3000 image placed by cover and contain and
// recoloured (colour change, duotone, grey scale with brightness), a
// page background of tiles, and a large shape with a blurred shadow.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/geometry/shape_presets.hpp"
#include "pptd_core/icons/fa_icons.hpp"
#include "pptd_core/render/background.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/image_recolor.hpp"
#include "pptd_core/render/line_path.hpp"

using namespace pptd;
using namespace pptd::render;

namespace {

YamlValue page_of(const std::string& elements) { return *parse_yaml("elements:\n" + elements); }

YamlValue presets_page() {
  std::string e;
  int i = 0;
  for (const auto& [name, preset] : load_shape_presets()) {
    e += "  - {elementType: shape, shapeName: " + name + ", bounds: [" + std::to_string(8 + (i % 17) * 56) + ", " +
         std::to_string(8 + (i / 17) * 48) +
         ", 44, 36], fill: {type: solid, color: '#4472C4'}, border: {color: '#1F3864', width: 1}}\n";
    ++i;
  }
  return page_of(e);
}

YamlValue icons_page() {
  static const char* names[] = {"fas:house", "fas:star", "far:bell", "fab:github", "fas:gear", "fas:user", "fas:heart",
                                "fas:chart-line", "fas:envelope", "fab:apple"};
  std::string e;
  for (int i = 0; i < 200; ++i) {
    e += "  - {elementType: icon, iconName: '" + std::string(names[i % 10]) + "', bounds: [" +
         std::to_string(10 + (i % 20) * 47) + ", " + std::to_string(10 + (i / 20) * 52) +
         ", 40, 40], fill: {type: solid, color: '#2F5597'}}\n";
  }
  return page_of(e);
}

void draw_page(benchmark::State& state, const YamlValue& page, RenderContext& ctx) {
  auto pixmap = Pixmap::create(1920, 1080);
  PixmapCanvas canvas(*pixmap);
  for (const YamlValue& e : *yaml_get_seq(page, "elements")) draw_element(canvas, e, ctx);
  benchmark::DoNotOptimize(pixmap->words()[0]);
  (void)state;
}

void BM_AllPresetsPage(benchmark::State& state) {
  const YamlValue page = presets_page();
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  for (auto _ : state) draw_page(state, page, ctx);
}
BENCHMARK(BM_AllPresetsPage)->Unit(benchmark::kMillisecond);

void BM_IconPageFirstUse(benchmark::State& state) {
  // Once per process: the table build and the glyph parses fall into this one run.
  const YamlValue page = icons_page();
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  for (auto _ : state) draw_page(state, page, ctx);
}
BENCHMARK(BM_IconPageFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IconPage(benchmark::State& state) {
  const YamlValue page = icons_page();
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  for (auto _ : state) draw_page(state, page, ctx);
}
BENCHMARK(BM_IconPage)->Unit(benchmark::kMillisecond);

void BM_SmoothLine1000(benchmark::State& state) {
  std::string points;
  for (int i = 0; i < 1000; ++i) points += std::to_string(i) + "," + std::to_string((i * 37) % 200) + " ";
  const YamlValue page = page_of("  - {elementType: line, bounds: [10, 10, 900, 500], viewBox: [1000, 200], curve: smooth, points: '" +
                                 points + "', border: {width: 2, color: '#C00000'}}\n");
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  for (auto _ : state) draw_page(state, page, ctx);
}
BENCHMARK(BM_SmoothLine1000)->Unit(benchmark::kMillisecond);

// The curve alone: 15,968 samples of the degree-999 curve.
void BM_SmoothLinePath1000(benchmark::State& state) {
  std::vector<LinePoint> pts;
  for (int i = 0; i < 1000; ++i) pts.push_back({double(i), double((i * 37) % 200)});
  for (auto _ : state) benchmark::DoNotOptimize(build_line_path(pts, "smooth"));
}
BENCHMARK(BM_SmoothLinePath1000)->Unit(benchmark::kMillisecond);

void BM_LargeImage(benchmark::State& state) {
  auto image = Pixmap::create(4000, 3000);
  for (std::uint32_t y = 0; y < 3000; ++y)
    for (std::uint32_t x = 0; x < 4000; ++x) image->set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255});
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  ctx.image_cache["big.png"] = std::make_shared<const Pixmap>(std::move(*image));
  const char* fit = state.range(0) == 0 ? "cover" : "contain";
  const YamlValue page = page_of(std::string("  - {elementType: image, src: big.png, fit: ") + fit +
                                 ", bounds: [80, 40, 800, 460]}\n");
  for (auto _ : state) draw_page(state, page, ctx);
  state.SetLabel(fit);
}
BENCHMARK(BM_LargeImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Recoloured once per run per picture: the cost of one 12-megapixel picture.
void BM_RecolourLargeImage(benchmark::State& state) {
  auto image = Pixmap::create(4000, 3000);
  for (std::uint32_t y = 0; y < 3000; ++y)
    for (std::uint32_t x = 0; x < 4000; ++x) image->set_pixel(x, y, {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255});
  const char* lists[] = {"recolor: [{type: colorChange, from: '#FFFFFF', to: '#FFFFFF00'}]",
                         "recolor: [{type: duotone, dark: '#102030', light: '#F0C080'}]",
                         "recolor: [{type: grayscale}, {type: luminance, brightness: 0.2, contrast: 0.1}]"};
  const auto steps = read_recolor(*parse_yaml(lists[state.range(0)]), nullptr);
  auto work = Pixmap::create(4000, 3000);
  for (auto _ : state) {
    std::copy(image->words(), image->words() + 4000 * 3000, work->words());
    apply_recolor(*work, steps);
    benchmark::DoNotOptimize(work->words());
  }
}
BENCHMARK(BM_RecolourLargeImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A 1920 × 1080 page background tiled with a 128 × 128 texture (plain, then mirrored), and
// the same on a later page of the run.
void BM_TiledBackground(benchmark::State& state) {
  auto image = Pixmap::create(128, 128);
  for (std::uint32_t y = 0; y < 128; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) image->set_pixel(x, y, {std::uint8_t(x * 2), std::uint8_t(y * 2), 90, 255});
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  ctx.image_cache["tile.png"] = std::make_shared<const Pixmap>(std::move(*image));
  const char* flip = state.range(0) == 0 ? "none" : "xy";
  const YamlValue page =
      *parse_yaml(std::string("background: {type: image, src: tile.png, fit: {mode: tile, flip: ") + flip + "}}");
  auto pixmap = Pixmap::create(1920, 1080);
  PixmapCanvas canvas(*pixmap);
  const bool again = state.range(1) != 0;
  for (auto _ : state) {
    // Laid out anew, or the layout an earlier page made reused.
    if (!again) ctx.images = make_shared_images(std::size_t{1} << 30);
    draw_page_background(canvas, page, ctx);
    benchmark::DoNotOptimize(pixmap->words()[0]);
  }
  state.SetLabel(std::string(flip) + (again ? ", again" : ""));
}
BENCHMARK(BM_TiledBackground)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// A shape covering most of the page with a soft shadow: the blur and the composite of
// the shadow under the shape run over the whole layer.
void BM_BigShadow(benchmark::State& state) {
  const YamlValue page = page_of("  - {elementType: shape, shapeName: roundRect, bounds: [60, 40, 840, 460],\n"
                                 "     fill: {type: solid, color: '#4472C4'},\n"
                                 "     shadow: {color: 'rgba(0,0,0,0.5)', blur: 24, offset: [6, 8]}}\n");
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  for (auto _ : state) draw_page(state, page, ctx);
}
BENCHMARK(BM_BigShadow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
