// Screen capture's pixel conversion: one 1920 x 1080 frame of X image rows into BGRA, for
// the server's usual 32-bit layout and for the slower masked layouts (bytes per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/desktop/x11/bgra_pixels.hpp"

namespace {

using platform::desktop::x11::PixelLayout;

constexpr std::size_t kWidth = 1920, kHeight = 1080;

void convertFrame(benchmark::State& state, PixelLayout layout) {
  const std::size_t bytesPerPixel = static_cast<std::size_t>(layout.bitsPerPixel) / 8;
  std::vector<std::uint8_t> src(kWidth * kHeight * bytesPerPixel);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 31 + 7);
  std::vector<std::uint8_t> dst(kWidth * kHeight * 4);
  for (auto _ : state) {
    for (std::size_t row = 0; row < kHeight; ++row)
      platform::desktop::x11::convertRow(src.data() + row * kWidth * bytesPerPixel, kWidth, layout,
                                         dst.data() + row * kWidth * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dst.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Bgrx32(benchmark::State& s) { convertFrame(s, {32, false, 0xff0000, 0xff00, 0xff}); }
void BM_Rgbx32(benchmark::State& s) { convertFrame(s, {32, false, 0xff, 0xff00, 0xff0000}); }
void BM_Packed24(benchmark::State& s) { convertFrame(s, {24, false, 0xff0000, 0xff00, 0xff}); }
void BM_Rgb565(benchmark::State& s) { convertFrame(s, {16, false, 0xf800, 0x07e0, 0x001f}); }

}  // namespace

BENCHMARK(BM_Bgrx32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgbx32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
