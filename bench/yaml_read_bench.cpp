// Reading page files: a page of 4,000 elements in the converter's own layout (block
// mappings, flow lists, literal texts), read whole.
#include <benchmark/benchmark.h>

#include <string>

#include "pptd_core/document/yaml_reader.hpp"

namespace {

std::string page_text(int elements) {
  std::string out = "pageType: content\nbackground:\n  type: solid\n  color: $dk1\nelements:\n";
  for (int i = 0; i < elements; ++i) {
    const std::string n = std::to_string(i);
    out += "  - elementId: Shape " + n + "\n    elementType: shape\n    bounds: [" + n + ".5, 63.4, 631.5, 1]\n";
    out += "    viewBox:\n      - 631.5\n      - 1\n    shapeName: flowChartManualInput\n";
    out += "    fill:\n      type: solid\n      color: $dk1\n";
    out += "    border:\n      style: solid\n      width: 0.25\n      color: \"#1F3864\"\n";
    out += "    content:\n      text: |-\n        <p style=\"text-align: left;\">" + n + "</p>\n";
    out += "      align:\n        - left\n        - bottom\n      style: $text1\n";
  }
  return out;
}

void BM_ReadPage(benchmark::State& state) {
  const std::string text = page_text(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pptd::parse_yaml(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadPage)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
