// Chemistry and unit notation: the first \ce of a process (table load and
// regex compilation) and steady conversion and parse throughput.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "morvel-mhchem/driver.hpp"
#include "morvel-parser/parser.hpp"
#include "morvel-parser/tests/formula_corpus.hpp"

namespace {

// The \ce formulas of the corpus, whole and as bodies.
std::vector<std::string> corpus(bool bodies) {
  std::vector<std::string> out;
  for (auto& f : morvel::read_formula_corpus()) {
    std::string& tex = f.tex;
    if (tex.find("\\ce{") == std::string::npos) continue;
    if (!bodies) {
      out.push_back(tex);
    } else if (tex.rfind("\\ce{", 0) == 0 && tex.back() == '}') {
      out.push_back(tex.substr(4, tex.size() - 5));
    }
  }
  return out;
}

// Runs once, first: what the first \ce of a process costs.
void BM_FirstCe(benchmark::State& state) {
  for (auto _ : state) {
    auto tex = morvel::mhchem::mhchem_to_tex("2H2 + O2 -> 2H2O", "ce");
    benchmark::DoNotOptimize(tex);
  }
}
BENCHMARK(BM_FirstCe)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same work repeated: read both tables, compile the expressions, convert.
void BM_LoadTablesAndConvert(benchmark::State& state) {
  using namespace morvel::mhchem;
  for (auto _ : state) {
    auto machines = parse_machine_table(builtin_machine_text());
    auto regex = parse_pattern_table(builtin_pattern_text());
    ChemRunner runner(std::get<MachineTable>(machines), std::get<RegexMap>(regex));
    auto items = runner.run("2H2 + O2 -> 2H2O", "ce");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_LoadTablesAndConvert)->Unit(benchmark::kMillisecond);

void BM_CeCorpus(benchmark::State& state) {
  const auto bodies = corpus(true);
  for (auto _ : state) {
    for (const auto& b : bodies) {
      auto tex = morvel::mhchem::mhchem_to_tex(b, "ce");
      benchmark::DoNotOptimize(tex);
    }
  }
  state.counters["formulas/s"] =
      benchmark::Counter(static_cast<double>(bodies.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CeCorpus);

void BM_Pu(benchmark::State& state) {
  const std::vector<std::string> quantities = {"123 kJ/mol", "1.2e3 m/s^2", "12345.6789", "+-1(2) x 10^{5} J//mol",
                                               "25 ^oC", "9.81 kg m s^-2"};
  for (auto _ : state) {
    for (const auto& q : quantities) {
      auto tex = morvel::mhchem::mhchem_to_tex(q, "pu");
      benchmark::DoNotOptimize(tex);
    }
  }
  state.counters["quantities/s"] =
      benchmark::Counter(static_cast<double>(quantities.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Pu);

// Each nested fraction holds four copies of the level below (one per math
// style), until the output cap ends the conversion: building one level should
// cost those four copies and no more.
void BM_NestedFractions(benchmark::State& state) {
  const std::string text = std::string(static_cast<std::size_t>(state.range(1)), '/') + "{";
  const char* mode = state.range(0) == 0 ? "ce" : "pu";
  for (auto _ : state) {
    auto tex = morvel::mhchem::mhchem_to_tex(text, mode);
    benchmark::DoNotOptimize(tex);
  }
}
BENCHMARK(BM_NestedFractions)->ArgsProduct({{0, 1}, {6, 12, 18, 30}})->Unit(benchmark::kMicrosecond);

// A long \ce body (a reaction repeated to the given size in bytes): each step consumes
// from the front of the remaining text, which is never copied or converted again, so the
// time grows linearly (40 KB took 2.5 s when every step copied what remained).
void BM_LongCeBody(benchmark::State& state) {
  std::string body;
  while (body.size() < static_cast<std::size_t>(state.range(0))) body += "2H2 + O2 -> 2H2O(l) ";
  for (auto _ : state) {
    auto tex = morvel::mhchem::mhchem_to_tex(body, "ce");
    benchmark::DoNotOptimize(tex);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LongCeBody)->Arg(10'000)->Arg(40'000)->Arg(100'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A long \pu body (quantities with units repeated to the given size in bytes): it must
// cost about what a \ce body of that size costs.
void BM_LongPuBody(benchmark::State& state) {
  std::string body;
  while (body.size() < static_cast<std::size_t>(state.range(0))) body += "123 kJ mol^{-1} 1.2e3 m/s ";
  for (auto _ : state) {
    auto tex = morvel::mhchem::mhchem_to_tex(body, "pu");
    benchmark::DoNotOptimize(tex);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LongPuBody)->Arg(2'000)->Arg(10'000)->Arg(40'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// Through the parser, as slides use it.
void BM_ParseCeFormulas(benchmark::State& state) {
  const auto formulas = corpus(false);
  for (auto _ : state) {
    for (const auto& f : formulas) {
      auto result = morvel::parse_formula(f);
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["formulas/s"] =
      benchmark::Counter(static_cast<double>(formulas.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseCeFormulas);

}  // namespace

BENCHMARK_MAIN();
