// Chart drawing at scale 2: a pie of 1,000 slices with labels, a bar chart of 1,000
// categories, a line chart of 10,000 points, and number formatting.
#include <benchmark/benchmark.h>

#include <cmath>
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

pptd::YamlValue cartesian_chart(const std::string& series, int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) {
    // A wave with some noise: neighbouring points close together, as in real series.
    const double a = 50 + 40 * std::sin(i / 40.0) + (i * 37) % 7;
    const double b = 20 + 15 * std::cos(i / 25.0) + (i * 13) % 5;
    rows += (i ? ", [c" : "[c") + std::to_string(i) + ", " + std::to_string(a) + ", " + std::to_string(b) + "]";
  }
  return *pptd::parse_yaml("{elementType: chart, bounds: [0, 0, 960, 540], title: Bench, series: " + series +
                           ", data: {cols: [n, a, b], rows: [" + rows + "]}}");
}

void draw_repeatedly(benchmark::State& state, const pptd::YamlValue& element) {
  auto ctx = pptd::render::make_render_context(nullptr, ".", pptd::render::FontContext{}, 2);
  auto page = pptd::render::Pixmap::create(1920, 1080);
  pptd::render::PixmapCanvas canvas(*page);
  for (auto _ : state) pptd::render::chart::draw_chart(canvas, element, ctx);
}

void BM_BarChart1000Categories(benchmark::State& state) {
  draw_repeatedly(state, cartesian_chart("[{type: bar, encode: {x: n, y: a}}, {type: bar, stack: s, encode: {x: n, y: b}}]",
                                         1000));
}
BENCHMARK(BM_BarChart1000Categories)->Unit(benchmark::kMillisecond);

void BM_LineChart10000Points(benchmark::State& state) {
  draw_repeatedly(state, cartesian_chart("[{type: line, smooth: true, encode: {x: n, y: a}}]", 10000));
}
BENCHMARK(BM_LineChart10000Points)->Unit(benchmark::kMillisecond);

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
