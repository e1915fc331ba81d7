// Chart drawing at scale 2: a pie of 1,000 slices with labels, and number formatting.
#include <benchmark/benchmark.h>

#include <string>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/chart.hpp"
#include "pptd_core/render/chart/numfmt.hpp"

namespace {

pptd::YamlValue pie_with_slices(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += (i ? ", [s" : "[s") + std::to_string(i) + ", " + std::to_string(1 + i % 7) + "]";
  return *pptd::parse_yaml("{elementType: chart, bounds: [0, 0, 960, 540], dataLabels: {content: percentage},"
                           " series: [{type: pie, innerRadius: 0.4, encode: {category: n, value: v}}],"
                           " data: {cols: [n, v], rows: [" + rows + "]}}");
}

void BM_PieChart1000Slices(benchmark::State& state) {
  const pptd::YamlValue element = pie_with_slices(1000);
  auto ctx = pptd::render::make_render_context(nullptr, ".", pptd::render::FontContext{}, 2);
  auto page = pptd::render::Pixmap::create(1920, 1080);
  pptd::render::PixmapCanvas canvas(*page);
  for (auto _ : state) pptd::render::chart::draw_chart(canvas, element, ctx);
}
BENCHMARK(BM_PieChart1000Slices)->Unit(benchmark::kMillisecond);

void BM_FormatChartNumber(benchmark::State& state) {
  const auto format = *pptd::render::chart::parse_number_format("'$'#,##0.00' M'");
  double v = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pptd::render::chart::format_chart_number(format, v));
    v += 1.5;
  }
}
BENCHMARK(BM_FormatChartNumber);

}  // namespace

BENCHMARK_MAIN();
