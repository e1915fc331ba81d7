// The text engine on whole pages: a dense 1920×1080 page of text at scale 2
// (laid out and painted; glyphs per second and the page time), and the
// element layout of one long paragraph with its rewrap (linear in length), of one
// letter with many marks, the first fallback into a large font collection, and the
// markup reader on hostile tags (nested or never closed: linear in their count).
#include <benchmark/benchmark.h>

#include <string>

#include "filler_text.hpp"
#include "peak_memory.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/text/rich_text.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/text/tests/test_fonts.hpp"
#include "pptd_core/render/text/text_engine.hpp"

namespace {

using namespace pptd;
using namespace pptd::render;

FontContext bench_fonts() {
  FontContext fonts;
  for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"})
    (void)fonts.database.load_file(f);
  testing::list_loaded_families(fonts);
  fonts.loaded_families["misans"] = "DejaVu Sans";
  return fonts;
}

void BM_DenseTextPage(benchmark::State& state) {
  RenderContext ctx = make_render_context(nullptr, ".", bench_fonts(), 2);
  std::string markup;
  for (int p = 0; p < 24; ++p) markup += "<p>" + filler_words(230) + " <b>bold</b> <i>italic</i> 中文排版</p>";
  const YamlValue element = *parse_yaml("elementType: text\nbounds: [0, 0, 960, 540]\ncontent: {fontSize: 14, text: '" +
                                        markup + "'}");
  auto page = *Pixmap::create(1920, 1080);
  std::size_t glyphs = 0;
  for (auto _ : state) {
    page.fill({255, 255, 255, 255});
    PixmapCanvas canvas(page);
    draw_text_element(canvas, element, ctx);
    state.PauseTiming();
    if (glyphs == 0) {
      const auto content = effective_text_content(element, nullptr);
      auto keys = read_text_content(*content, 960, "bench");
      for (const TextGroup& g : place_text(ctx, *content, *keys, 960, 540).record.groups)
        for (const LayoutLine& l : g.buffer->layout_lines()) glyphs += l.glyphs.size();
    }
    state.ResumeTiming();
  }
  state.counters["glyphs"] = double(glyphs);
  state.counters["glyphs_per_s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DenseTextPage)->Unit(benchmark::kMillisecond);

void BM_ParagraphLayoutAndRewrap(benchmark::State& state) {
  RenderContext ctx = make_render_context(nullptr, ".", bench_fonts(), 2);
  TextLayoutParams params;
  params.base.font_family = "DejaVu Sans";
  params.box_width = 600;
  params.paragraphs = text_paragraphs(filler_words(std::size_t(state.range(0))), params.base);
  for (auto _ : state) benchmark::DoNotOptimize(layout_text_element(ctx, params));
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ParagraphLayoutAndRewrap)->Arg(1250)->Arg(5000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One letter carrying many combining marks: the shaper gets the cluster in bounded
// pieces, so the layout grows linearly with the marks (30,000 marks took seconds and a
// million did not finish when the whole cluster was shaped at once).
void BM_LetterWithManyMarks(benchmark::State& state) {
  RenderContext ctx = make_render_context(nullptr, ".", bench_fonts(), 2);
  TextLayoutParams params;
  params.base.font_family = "DejaVu Sans";
  params.box_width = 600;
  std::string text = "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\xCC\x81";  // U+0301
  params.paragraphs = text_paragraphs(text + " after", params.base);
  for (auto _ : state) benchmark::DoNotOptimize(layout_text_element(ctx, params));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LetterWithManyMarks)->Arg(30000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One text element holding megabytes of text, laid out and painted on a page: the peak
// resident memory per byte of text (run each size on its own, the peak is the
// process's: --benchmark_filter=LargeTextElement/1000000).
void BM_LargeTextElement(benchmark::State& state) {
  RenderContext ctx = make_render_context(nullptr, ".", bench_fonts(), 1);
  const std::size_t bytes = std::size_t(state.range(0));
  const YamlValue element = *parse_yaml("elementType: text\nbounds: [20, 20, 900, 500]\ncontent: {fontSize: 14, text: '" +
                                        filler_words(bytes) + "'}");
  auto page = *Pixmap::create(960, 540);
  const double before = peak_rss_mib();
  for (auto _ : state) {
    PixmapCanvas canvas(page);
    draw_text_element(canvas, element, ctx);
  }
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.counters["bytes_per_text_byte"] = (peak_rss_mib() - before) * 1048576.0 / double(bytes);
}
BENCHMARK(BM_LargeTextElement)->Arg(1'000'000)->Arg(2'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TableWithCellText(benchmark::State& state) {
  RenderContext ctx = make_render_context(nullptr, ".", bench_fonts(), 2);
  std::string rows = "rows: [";
  for (int r = 0; r < 30; ++r) {
    rows += r ? ", [" : "[";
    for (int c = 0; c < 10; ++c) rows += (c ? ", " : "") + std::string("{text: 'cell ") + std::to_string(r * 10 + c) + " 表格'}";
    rows += "]";
  }
  rows += "]";
  const YamlValue element = *parse_yaml("elementType: table\nbounds: [0, 0, 960, 540]\ncolumnWidths: [0.1, 0.1, 0.1, "
                                        "0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1]\n" + rows + "\n");
  auto page = *Pixmap::create(1920, 1080);
  for (auto _ : state) {
    PixmapCanvas canvas(page);
    draw_element(canvas, element, ctx);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 300);
}
BENCHMARK(BM_TableWithCellText)->Unit(benchmark::kMillisecond);

// What a one-page screenshot pays for the first CJK character in a Latin face: the
// fallback search opens a face of a large collection, whose bytes nobody has touched
// yet (a new database each time), and draws the glyph.
void BM_FirstFallbackIntoACollection(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_shared<const platform::fontdb::Database>(bench_fonts().database);
    state.ResumeTiming();
    FontSystem fonts(db);
    const auto latin = fonts.query("DejaVu Sans", 400, false);
    const auto face = fonts.face_for(*latin, U'\u4E2D');
    if (!face || *face == *latin) state.SkipWithError("no CJK fallback face");
    benchmark::DoNotOptimize(fonts.glyph_image(*face, 100, 400, 24, 0, 0));
  }
}
BENCHMARK(BM_FirstFallbackIntoACollection)->Unit(benchmark::kMillisecond);

// n nested bold tags closed by n italic closings, and n "<b" without any ">": each tag
// is handled once, not once per tag still open.
void BM_HostileMarkup(benchmark::State& state) {
  const auto n = std::size_t(state.range(0));
  std::string nested, unclosed;
  for (std::size_t i = 0; i < n; ++i) nested += "<b>";
  nested += "x";
  for (std::size_t i = 0; i < n; ++i) nested += "</i>";
  for (std::size_t i = 0; i < n; ++i) unclosed += "<b";
  RunStyle base;
  base.font_family = "Inter";
  base.font_size = 20;
  for (auto _ : state) {
    benchmark::DoNotOptimize(repair_markup(nested));
    benchmark::DoNotOptimize(parse_rich_text(nested, base));
    benchmark::DoNotOptimize(repair_markup(unclosed));
  }
  state.SetComplexityN(std::int64_t(n));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(nested.size() + unclosed.size()));
}
BENCHMARK(BM_HostileMarkup)->Arg(20000)->Arg(80000)->Arg(320000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
