// Parsing the formulas a slide deck carries: real formulas one by one, and a
// long aligned derivation.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "morvel-parser/parser.hpp"
#include "morvel-parser/tests/formula_corpus.hpp"

namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (auto& f : morvel::read_formula_corpus()) {
    if (f.tex.find("\\ce{") == std::string::npos) out.push_back(std::move(f.tex));
  }
  return out;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto formulas = corpus();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : formulas) {
      auto result = morvel::parse_formula(f);
      benchmark::DoNotOptimize(result);
      bytes += f.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["formulas/s"] =
      benchmark::Counter(static_cast<double>(formulas.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseCorpus);

void BM_ParseAlign(benchmark::State& state) {
  std::string f = "\\begin{align}";
  for (int i = 0; i < state.range(0); ++i) f += "f_{" + std::to_string(i) + "}(x) &= \\frac{a^2+b^2}{\\sqrt{c}} \\\\";
  f += "\\end{align}";
  for (auto _ : state) {
    auto result = morvel::parse_formula(f);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size()));
}
BENCHMARK(BM_ParseAlign)->Arg(10)->Arg(100);

void BM_ParseShort(benchmark::State& state) {
  for (auto _ : state) {
    auto result = morvel::parse_formula("x^2");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ParseShort);

}  // namespace

BENCHMARK_MAIN();
