// Inline formulas drawn from their display lists at scale 2: formulas per
// second for a mixed set, warm caches (faces and outlines loaded once), on the
// pixmap canvas, and the same over eight threads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/pixmap.hpp"
#include "pptd_core/render/text/inline_math_drawing.hpp"

namespace {

using namespace pptd::render;

struct Formula {
  std::vector<morvel::DisplayItem> items;
  double height = 0;
};

const std::vector<Formula>& formulas() {
  static const std::vector<Formula> all = [] {
    std::vector<Formula> out;
    for (const char* source :
         {"x^2 + y^2 = z^2", "\\frac{a+b}{c-d}", "\\sqrt{\\frac{1}{2}}", "\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}",
          "\\int_0^\\infty e^{-x^2}\\,dx", "\\alpha\\beta\\gamma\\delta", "\\ce{2H2 + O2 -> 2H2O}", "\\pu{1.2e3 m/s^2}",
          "\\mathbb{R}^n \\to \\mathcal{L}", "\\left( \\frac{x}{y} \\right)"}) {
      auto nodes = morvel::parse_formula(source);
      const morvel::LayoutBox box = morvel::layout_expression(*nodes, morvel::LayoutOptions{});
      Formula f;
      f.height = box.height;
      morvel::FontNameCache names;
      morvel::to_display_list(box, f.items, names, 0, box.height, 1);
      out.push_back(std::move(f));
    }
    return out;
  }();
  return all;
}

void BM_InlineMathDraw(benchmark::State& state) {
  const auto& all = formulas();
  auto target = Pixmap::create(800, 120);
  std::size_t glyphs = 0, i = 0;
  for (auto _ : state) {
    const Formula& f = all[i++ % all.size()];
    PixmapCanvas canvas(*target);
    auto stats = draw_inline_math(canvas, {f.items, f.height, 24}, {0, 0, 10, 36, 2, false});
    glyphs += stats.ok() ? stats->glyphs_drawn : 0;
  }
  state.counters["formulas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InlineMathDraw);
BENCHMARK(BM_InlineMathDraw)->Threads(8)->UseRealTime();

// The cost of the drawing alone, without the rasteriser.
void BM_InlineMathRecord(benchmark::State& state) {
  const auto& all = formulas();
  std::size_t i = 0;
  for (auto _ : state) {
    const Formula& f = all[i++ % all.size()];
    RecordingCanvas canvas(800, 120);
    benchmark::DoNotOptimize(draw_inline_math(canvas, {f.items, f.height, 24}, {0, 0, 10, 36, 2, false}));
  }
  state.counters["formulas/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InlineMathRecord);

}  // namespace

BENCHMARK_MAIN();
