// Converting PPTX files: the largest real deck (when the shared corpus is
// beside the checkout, or named by VEXA_PPTX_CORPUS) and generated decks with
// a heavy master, to see that the time grows linearly with the slides.
// Reports the process's peak memory as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "deck_builder.hpp"
#include "pptd_core/convert/converter.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  fs::path p = fs::temp_directory_path() / ("pptx_convert_bench_" + std::to_string(::getpid()));
  fs::create_directories(p);
  return p;
}

double peak_mib() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

fs::path largest_corpus_deck() {
  std::vector<fs::path> dirs{fs::path(VEXA_SOURCE_DIR) / "../shared/corpus/pptx",
                             fs::path(VEXA_SOURCE_DIR) / "testdata/pptx"};
  if (const char* env = std::getenv("VEXA_PPTX_CORPUS")) dirs.insert(dirs.begin(), env);
  for (const fs::path& d : dirs) {
    if (!fs::is_directory(d)) continue;
    fs::path best;
    for (const auto& e : fs::directory_iterator(d)) {
      if (e.path().extension() == ".pptx" && (best.empty() || fs::file_size(e.path()) > fs::file_size(best))) {
        best = e.path();
      }
    }
    if (!best.empty()) return best;
  }
  return {};
}

void BM_ConvertLargestCorpusDeck(benchmark::State& state) {
  fs::path deck = largest_corpus_deck();
  if (deck.empty()) {
    state.SkipWithError("no PPTX decks found");
    return;
  }
  fs::path out = scratch() / "largest";
  for (auto _ : state) {
    auto r = pptd::convert::convert_pptx_to_pptd(deck.string(), out.string());
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.SetLabel(deck.filename().string());
  state.counters["peak_MiB"] = peak_mib();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(deck)));
  fs::remove_all(out.parent_path());
}
BENCHMARK(BM_ConvertLargestCorpusDeck)->Unit(benchmark::kMillisecond);

// A master with many shapes and scheme colours, used by every slide.
std::string heavy_master() {
  std::string shapes;
  for (int i = 0; i < 400; ++i) {
    shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"Shape " + std::to_string(i) +
              "\"/></p:nvSpPr><p:spPr><a:solidFill><a:schemeClr val=\"accent" + std::to_string(i % 6 + 1) +
              "\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill><a:ln w=\"12700\"><a:solidFill>"
              "<a:schemeClr val=\"tx1\"/></a:solidFill></a:ln></p:spPr><p:txBody><a:p><a:r><a:t>Text " +
              std::to_string(i) + "</a:t></a:r></a:p></p:txBody></p:sp>";
  }
  return "<p:sldMaster xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree>" + shapes +
         "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/></p:sldMaster>";
}

void BM_ConvertGeneratedDeck(benchmark::State& state) {
  int slides = static_cast<int>(state.range(0));
  auto deck = pptd::convert::testing::Deck::basic(slides);
  deck.parts["ppt/slideMasters/slideMaster1.xml"] = heavy_master();
  for (int k = 1; k <= slides; ++k) {
    deck.parts["ppt/slides/slide" + std::to_string(k) + ".xml"] =
        "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg2\"/>"
        "</a:solidFill></p:bgPr></p:bg><p:spTree/></p:cSld></p:sld>";
  }
  fs::path dir = scratch();
  fs::path input = dir / "generated.pptx";
  std::ofstream(input, std::ios::binary) << deck.zip();
  for (auto _ : state) {
    auto r = pptd::convert::convert_pptx_to_pptd(input.string(), (dir / "out").string());
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.SetComplexityN(slides);
  state.counters["peak_MiB"] = peak_mib();
  fs::remove_all(dir);
}
BENCHMARK(BM_ConvertGeneratedDeck)->Arg(50)->Arg(100)->Arg(200)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
