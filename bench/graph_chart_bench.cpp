// Graph charts drawn at scale 2: a layered hierarchy whose categories sit under two
// parents per level (capped), a sankey of 500 links with cycles, a 2,000-leaf treemap.
#include <benchmark/benchmark.h>

#include <string>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/chart.hpp"

namespace {

pptd::YamlValue chart(const std::string& series, const std::string& cols, const std::string& rows) {
  return *pptd::parse_yaml("{elementType: chart, bounds: [0, 0, 960, 540], dataLabels: {}, series: [" + series +
                           "], data: {cols: " + cols + ", rows: [" + rows + "]}}");
}

void draw(benchmark::State& state, const pptd::YamlValue& element) {
  auto ctx = pptd::render::make_render_context(nullptr, ".", pptd::render::FontContext{}, 2);
  auto page = pptd::render::Pixmap::create(1920, 1080);
  pptd::render::PixmapCanvas canvas(*page);
  for (auto _ : state) pptd::render::chart::draw_chart(canvas, element, ctx);
}

// 120 rows: two roots, then 29 levels of two categories each named under both
// categories of the level above (uncapped, 2^30 nodes at the bottom).
std::string layered_rows() {
  std::string rows = "[L0a, 1, null], [L0b, 1, null]";
  for (int level = 1; level < 30; ++level) {
    for (const char* c : {"a", "b"}) {
      for (const char* p : {"a", "b"}) {
        rows += ", [L" + std::to_string(level) + c + ", 1, L" + std::to_string(level - 1) + p + "]";
      }
    }
  }
  return rows;
}

void BM_SunburstLayeredHierarchy120Rows(benchmark::State& state) {
  draw(state, chart("{type: sunburst, encode: {category: c, value: v, parent: p}}", "[c, v, p]", layered_rows()));
}
BENCHMARK(BM_SunburstLayeredHierarchy120Rows)->Unit(benchmark::kMillisecond);

void BM_TreemapLayeredHierarchy120Rows(benchmark::State& state) {
  draw(state, chart("{type: treemap, encode: {category: c, value: v, parent: p}}", "[c, v, p]", layered_rows()));
}
BENCHMARK(BM_TreemapLayeredHierarchy120Rows)->Unit(benchmark::kMillisecond);

// 500 links over 100 nodes, each node linked to the next five (wrapping round), so
// the graph is full of cycles; right alignment takes the bounded downstream walk.
void BM_Sankey500LinksWithCycles(benchmark::State& state) {
  std::string rows;
  for (int i = 0; i < 100; ++i) {
    for (int k = 1; k <= 5; ++k) {
      if (!rows.empty()) rows += ", ";
      rows += "[n" + std::to_string(i) + ", n" + std::to_string((i + k) % 100) + ", " + std::to_string(1 + (i * k) % 9) +
              "]";
    }
  }
  draw(state, chart("{type: sankey, nodeAlign: right, encode: {source: s, target: t, flow: v}}", "[s, t, v]", rows));
}
BENCHMARK(BM_Sankey500LinksWithCycles)->Unit(benchmark::kMillisecond);

void BM_Treemap2000Leaves(benchmark::State& state) {
  std::string rows;
  for (int g = 0; g < 40; ++g) rows += std::string(g ? ", " : "") + "[g" + std::to_string(g) + ", null, null]";
  for (int i = 0; i < 2000; ++i) {
    rows += ", [leaf" + std::to_string(i) + ", " + std::to_string(1 + i % 37) + ", g" + std::to_string(i % 40) + "]";
  }
  draw(state, chart("{type: treemap, encode: {category: c, value: v, parent: p}, border: {width: 1}}", "[c, v, p]",
                    rows));
}
BENCHMARK(BM_Treemap2000Leaves)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
