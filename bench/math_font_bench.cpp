// Glyph metric and symbol lookups, done for every glyph the math layout measures.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "morvel-font/font_metrics.hpp"
#include "morvel-font/symbols.hpp"

static void BM_CharMetrics(benchmark::State& state) {
  std::uint32_t cp = 0x20;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvel::char_metrics(7, cp));
    cp = cp == 0x2AB0 ? 0x20 : cp + 1;
  }
}
BENCHMARK(BM_CharMetrics);

static void BM_LookupSymbol(benchmark::State& state) {
  const char* names[] = {"\\alpha", "x", "≤", "\\rightarrow", "+", "\\sum", "ab"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvel::lookup_symbol(morvel::Mode::math, names[i]));
    i = (i + 1) % 7;
  }
}
BENCHMARK(BM_LookupSymbol);

BENCHMARK_MAIN();
