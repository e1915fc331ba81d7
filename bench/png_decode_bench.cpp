// Decoding a large RGBA PNG picture (2500 × 2500, a logo's mix of clear, opaque and
// edge pixels over gradients) into a premultiplied pixmap: our plain-PNG reader
// against libpng's simplified reader, which it must match pixel for pixel.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/png_reader.hpp"

namespace {

const std::vector<std::uint8_t>& logo_png() {
  static const std::vector<std::uint8_t> png = [] {
    const std::uint32_t w = 2500, h = 2500;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        const int dx = int(x) - 1250, dy = int(y) - 1250, r2 = dx * dx + dy * dy;
        p[0] = std::uint8_t(x / 10), p[1] = std::uint8_t(y / 10), p[2] = std::uint8_t((x + y) / 20);
        p[3] = r2 < 1000 * 1000 ? 255 : r2 < 1010 * 1010 ? std::uint8_t(255 - (r2 - 1000 * 1000) / 79) : 0;
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) out.clear();
    out.resize(size);
    return out;
  }();
  return png;
}

template <class Decode>
void run(benchmark::State& state, Decode decode) {
  const auto& png = logo_png();
  if (png.empty() || !pptd::render::read_plain_png(png)) {
    state.SkipWithError("the picture is not one our reader takes");
    return;
  }
  for (auto _ : state) {
    auto p = decode(png);
    if (!p) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * 2500 * 2500);
}

void BM_PngDecodeOurs(benchmark::State& state) { run(state, pptd::render::decode_png_pixmap); }
void BM_PngDecodeLibpng(benchmark::State& state) { run(state, pptd::render::decode_png_pixmap_with_libpng); }
BENCHMARK(BM_PngDecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeLibpng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
