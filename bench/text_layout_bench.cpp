// Line breaking of long paragraphs (should grow linearly with the length) and
// the rich-text markup reader.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "filler_text.hpp"
#include "pptd_core/render/text/line_breaking.hpp"
#include "pptd_core/render/text/rich_text.hpp"

namespace {

using namespace pptd::render;

void BM_GreedyBreaks(benchmark::State& state) {
  const std::string text = filler_words(static_cast<std::size_t>(state.range(0)));
  std::vector<GlyphExtent> extents;
  for (std::uint32_t i = 0; i < text.size(); ++i) extents.push_back({i, i + 1, 7.5f + static_cast<float>(i % 3)});
  const auto ops = line_break_opportunities(text);
  for (auto _ : state) {
    auto breaks = greedy_line_breaks(text, extents, ops, 600.0f);
    benchmark::DoNotOptimize(breaks);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GreedyBreaks)->RangeMultiplier(2)->Range(1250, 20000)->Complexity(benchmark::oN);

void BM_Opportunities(benchmark::State& state) {
  const std::string text = filler_words(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(line_break_opportunities(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Opportunities)->Arg(5000)->Arg(20000)->Complexity(benchmark::oN);

// One long word: every line is cut at a glyph boundary.
void BM_GreedyBreaksOneWord(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  std::vector<GlyphExtent> extents;
  for (std::uint32_t i = 0; i < text.size(); ++i) extents.push_back({i, i + 1, 8.0f});
  const auto ops = line_break_opportunities(text);
  for (auto _ : state) benchmark::DoNotOptimize(greedy_line_breaks(text, extents, ops, 600.0f));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GreedyBreaksOneWord)->Arg(5000)->Arg(20000)->Complexity(benchmark::oN);

// Words between long runs of spaces: the spaces at every break hang past the line's end,
// and finding where they start must not walk a run again for each of its positions.
void BM_GreedyBreaksSpaceRuns(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "word" + std::string(200, ' ');
  std::vector<GlyphExtent> extents;
  for (std::uint32_t i = 0; i < text.size(); ++i) extents.push_back({i, i + 1, 4.0f});
  const auto ops = line_break_opportunities(text);
  for (auto _ : state) benchmark::DoNotOptimize(greedy_line_breaks(text, extents, ops, 600.0f));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GreedyBreaksSpaceRuns)->Arg(5000)->Arg(20000)->Complexity(benchmark::oN);

void BM_ParseRichText(benchmark::State& state) {
  std::string markup;
  for (int i = 0; i < 200; ++i) {
    markup += "<p style=\"text-align:left\">Some <b>bold</b> and <span style=\"color:#c00;font-size:18px\">red</span> "
              "text &amp; a <a href=\"https://example.test/\">link</a></p>";
  }
  RunStyle base;
  for (auto _ : state) benchmark::DoNotOptimize(parse_rich_text(markup, base));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markup.size()));
}
BENCHMARK(BM_ParseRichText);

// N nested bold tags closed by N italic closings: linear, not quadratic, in N.
void BM_RepairNestedMismatch(benchmark::State& state) {
  std::string markup;
  for (int i = 0; i < state.range(0); ++i) markup += "<b>";
  markup += "x";
  for (int i = 0; i < state.range(0); ++i) markup += "</i>";
  for (auto _ : state) benchmark::DoNotOptimize(pptd::render::parse_rich_text(markup, {}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RepairNestedMismatch)->RangeMultiplier(2)->Range(10000, 80000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
