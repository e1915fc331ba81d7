// A 30 × 10 table: layout (edges, spans, band styles) and the grid drawn at scale 2.
// A 2,000 × 2,000 table page in the converter's layout, read and laid out: peak memory
// against the page text's size (run it alone, --benchmark_filter=Large, to read it);
// and the same with wide columns drawn onto a 720 × 405 page: only what shows of a
// table reaching far past the page is laid out and drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "peak_memory.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/pixmap.hpp"
#include "pptd_core/render/table_drawing.hpp"
#include "pptd_core/render/table_layout.hpp"
#include "pptd_core/render/text/table_cell_text.hpp"

namespace {

using namespace pptd;
using namespace pptd::render;

YamlValue table_element() {
  std::string y = "{bounds: [20, 20, 920, 500], columnWidths: [0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1],"
                  " style: {cellStyle: {border: {width: 1, color: '#8C959F'}}, firstRowStyle: {fill: {type: solid, color: '#1F6FEB'}},"
                  " bodyStyles: [{fill: {type: solid, color: '#F6F8FA'}}, {fill: {type: solid, color: '#DDF4FF'}}]}, rows: [";
  for (int r = 0; r < 30; ++r) {
    y += r ? ", [" : "[";
    for (int c = 0; c < 10; ++c) y += std::string(c ? ", " : "") + "{text: 'r" + std::to_string(r) + "c" + std::to_string(c) + "'}";
    y += "]";
  }
  y += "]}";
  return parse_yaml(y).value();
}

void BM_TableLayout(benchmark::State& state) {
  const YamlValue el = table_element();
  const YamlValue* style = find_table_style(el, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(prepare_table(el, 920, 500, style));
}
BENCHMARK(BM_TableLayout);

void BM_TableGridDraw(benchmark::State& state) {
  const YamlValue el = table_element();
  auto table = prepare_table(el, 920, 500, find_table_style(el, nullptr));
  auto layer = Pixmap::create(1920, 1080);
  for (auto _ : state) {
    PixmapCanvas canvas(*layer);
    draw_table_grid(canvas, el, *table, nullptr, Transform::scale(2, 2), 2);
  }
}
BENCHMARK(BM_TableGridDraw)->Unit(benchmark::kMillisecond);

// Rows fitted to their text: every cell's text laid out once to measure it.
void BM_TableRowsFit(benchmark::State& state) {
  const YamlValue el = table_element();
  const auto table = prepare_table(el, 920, 500, find_table_style(el, nullptr));
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 2);
  for (auto _ : state) {
    PreparedTable t = *table;
    fit_rows_to_text(ctx, t);
    benchmark::DoNotOptimize(t.row_edges.back());
  }
}
BENCHMARK(BM_TableRowsFit)->Unit(benchmark::kMillisecond);

// A page as the converter writes a table of `n` × `n` text cells under a theme style.
// `column`: each column's share of the table's width.
std::string large_table_page(int n, const char* column = "0.0005") {
  std::string y = "pageType: content\nelements:\n  - elementId: Table 1\n    elementType: table\n"
                  "    bounds: [0, 0, 720, 405]\n    columnWidths:\n";
  for (int c = 0; c < n; ++c) y += std::string("      - ") + column + "\n";
  y += "    rowHeights:\n";
  for (int r = 0; r < n; ++r) y += "      - 0.0005\n";
  y += "    rows:\n";
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      y += c ? "        - " : "      - - ";
      y += "text: |-\n            <p>" + std::to_string(r) + "." + std::to_string(c) + "</p>\n";
    }
  }
  return y + "    style: {cellStyle: {color: '#333333', align: [left, top]}}\n";
}

void BM_LargeTablePageRead(benchmark::State& state) {
  const std::string text = large_table_page(int(state.range(0)));
  std::size_t cells = 0;
  for (auto _ : state) {
    auto page = parse_yaml(text);
    if (!page) {
      state.SkipWithError(page.error().c_str());
      return;
    }
    const YamlValue& el = page->find("elements")->items().front();
    auto table = prepare_table(el, 720, 405, find_table_style(el, nullptr));
    cells = table ? table->cells.size() : 0;
  }
  state.counters["cells"] = double(cells);
  state.counters["page_MiB"] = double(text.size()) / (1 << 20);
  state.counters["peak_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_LargeTablePageRead)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Columns each a third of the page wide, rows grown to their text: some 50,000 pixels
// tall and 500,000 wide, of which the page shows three columns and sixteen rows.
void BM_LargeTablePageDraw(benchmark::State& state) {
  const std::string text = large_table_page(int(state.range(0)), "0.36");
  auto page = parse_yaml(text);
  if (!page) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  const YamlValue& el = page->find("elements")->items().front();
  RenderContext ctx = make_render_context(nullptr, ".", FontContext{}, 1);
  auto pixels = Pixmap::create(720, 405);
  for (auto _ : state) {
    PixmapCanvas canvas(*pixels);
    draw_element(canvas, el, ctx);
  }
  state.counters["page_MiB"] = double(text.size()) / (1 << 20);
  state.counters["peak_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_LargeTablePageDraw)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
