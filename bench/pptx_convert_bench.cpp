// Converting PPTX files: the largest real deck and the whole corpus (when the
// shared corpus is beside the checkout, or named by VEXA_PPTX_CORPUS), the
// parse of its largest slide part with the memory the tree holds,
// generated decks with a heavy master, to see that the time grows linearly
// with the slides, and the rewrite every part goes through before conversion.
// Reports the process's peak memory as a counter. The hostile decks (small
// files whose parts would take gigabytes) show that memory stays bounded and
// the refusal comes at once; run one at a time (--benchmark_filter) to read
// their peak memory on its own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#ifdef VEXA_BENCH_TCMALLOC
#include <gperftools/malloc_extension.h>
#endif

#include "deck_builder.hpp"
#include "peak_memory.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/document/file_text.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The decks of the first corpus folder that has any.
std::vector<fs::path> corpus_decks() {
  std::vector<fs::path> dirs{fs::path(VEXA_SOURCE_DIR) / "../shared/corpus/pptx",
                             fs::path(VEXA_SOURCE_DIR) / "testdata/pptx"};
  if (const char* env = std::getenv("VEXA_PPTX_CORPUS")) dirs.insert(dirs.begin(), env);
  for (const fs::path& d : dirs) {
    if (!fs::is_directory(d)) continue;
    std::vector<fs::path> decks;
    for (const auto& e : fs::directory_iterator(d)) {
      if (e.path().extension() == ".pptx") decks.push_back(e.path());
    }
    if (!decks.empty()) return decks;
  }
  return {};
}

fs::path largest_corpus_deck() {
  fs::path best;
  for (const fs::path& d : corpus_decks()) {
    if (best.empty() || fs::file_size(d) > fs::file_size(best)) best = d;
  }
  return best;
}

// Arg: conversion threads (0: one per usable core). The benchmark runs on the
// allocator vexa-slides runs on.
void BM_ConvertLargestCorpusDeck(benchmark::State& state) {
  fs::path deck = largest_corpus_deck();
  if (deck.empty()) {
    state.SkipWithError("no PPTX decks found");
    return;
  }
  const base::testing::TempDir dir("pptx_convert_bench_");
  fs::path out = dir / "largest";
  for (auto _ : state) {
    auto r = pptd::convert::convert_pptx_to_pptd(deck.string(), out.string(), nullptr,
                                                 static_cast<std::size_t>(state.range(0)));
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.SetLabel(deck.filename().string());
  state.counters["peak_MiB"] = peak_rss_mib();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(deck)));
}
BENCHMARK(BM_ConvertLargestCorpusDeck)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertWholeCorpus(benchmark::State& state) {
  std::vector<fs::path> decks = corpus_decks();
  if (decks.empty()) {
    state.SkipWithError("no PPTX decks found");
    return;
  }
  const base::testing::TempDir dir("pptx_convert_bench_");
  fs::path out = dir / "corpus";
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const fs::path& deck : decks) {
      // Some decks are refused on purpose; the time of the refusal counts too.
      (void)pptd::convert::convert_pptx_to_pptd(deck.string(), (out / deck.stem()).string());
      bytes += static_cast<std::int64_t>(fs::file_size(deck));
    }
  }
  state.SetLabel(std::to_string(decks.size()) + " decks");
  state.counters["peak_MiB"] = peak_rss_mib();
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ConvertWholeCorpus)->Unit(benchmark::kMillisecond);

// A slide part like the largest real ones: shapes with long custom paths and
// scheme colours.
std::string heavy_slide(int shapes) {
  std::string xml = "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree>";
  for (int i = 0; i < shapes; ++i) {
    xml += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"Freeform " + std::to_string(i) +
           "\"/></p:nvSpPr><p:spPr><a:custGeom><a:pathLst><a:path w=\"1000\" h=\"1000\">";
    for (int k = 0; k < 40; ++k) {
      xml += "<a:lnTo><a:pt x=\"" + std::to_string(k * 25) + "\" y=\"" + std::to_string((k * 37) % 1000) + "\"/></a:lnTo>";
    }
    xml += "</a:path></a:pathLst></a:custGeom><a:solidFill><a:schemeClr val=\"accent" + std::to_string(i % 6 + 1) +
           "\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill></p:spPr><p:txBody><a:p><a:r><a:t>Label " +
           std::to_string(i) + " &amp; more</a:t></a:r></a:p></p:txBody></p:sp>";
  }
  return xml + "</p:spTree></p:cSld></p:sld>";
}

// Arg 0: the rewrite as text and the text parsed again, as parts were read
// before; arg 1: the rewrite in one parse.
void BM_RewriteSlidePart(benchmark::State& state) {
  const std::string part = heavy_slide(400);
  pptd::convert::ThemeColors theme{{"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"accent3", "#A5A5A5"},
                                   {"accent4", "#FFC000"}, {"accent5", "#5B9BD5"}, {"accent6", "#70AD47"},
                                   {"lt1", "#FFFFFF"},     {"dk1", "#000000"}};
  pptd::convert::ColorMap map{{"bg1", "lt1"}, {"tx1", "dk1"}};
  for (auto _ : state) {
    if (state.range(0) == 0) {
      auto tree = pptd::convert::parse_xml_part(pptd::convert::normalize_and_resolve_part(part, map, theme));
      benchmark::DoNotOptimize(tree);
    } else {
      auto rewritten = pptd::convert::rewrite_part(part, map, theme);
      benchmark::DoNotOptimize(rewritten);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
}
BENCHMARK(BM_RewriteSlidePart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Heap bytes in use, where the allocator tells them (0 elsewhere).
double heap_in_use_mib() {
#ifdef VEXA_BENCH_TCMALLOC
  std::size_t bytes = 0;
  MallocExtension::instance()->GetNumericProperty("generic.current_allocated_bytes", &bytes);
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
#else
  return 0;
#endif
}

// The largest slide part of the corpus, with the name of its deck and part.
struct SlidePart {
  std::string where;
  std::string text;
};

SlidePart largest_corpus_slide_part() {
  SlidePart best;
  std::uint64_t best_size = 0;
  for (const fs::path& deck : corpus_decks()) {
    auto bytes = pptd::read_file_bytes(deck.string());
    if (!bytes.ok()) continue;
    auto archive = pptd::convert::ZipArchive::open(std::move(*bytes));
    if (!archive.ok()) continue;
    for (const std::string& name : archive->names()) {
      if (name.rfind("ppt/slides/slide", 0) != 0 || name.find('/', 11) != std::string::npos) continue;
      if (archive->declared_size(name) <= best_size) continue;
      auto part = archive->read(name);
      if (part.status != pptd::convert::ZipArchive::Status::Ok) continue;
      best_size = archive->declared_size(name);
      best = {deck.filename().string() + " " + name, std::move(part.bytes)};
    }
  }
  return best;
}

// That part parsed into a tree, and the tree freed. tree_MiB is what the tree
// holds on the heap: in a conversion that is fresh memory the system zeroes for
// every such slide in flight, a cost the repeated parse here (reusing its
// memory) does not show.
void BM_ParseLargestSlidePart(benchmark::State& state) {
  const SlidePart part = largest_corpus_slide_part();
  if (part.text.empty()) {
    state.SkipWithError("no PPTX slide parts found");
    return;
  }
  double tree_mib = 0;
  for (auto _ : state) {
    const double before = heap_in_use_mib();
    auto tree = pptd::convert::parse_xml_part(part.text);
    tree_mib = heap_in_use_mib() - before;
    benchmark::DoNotOptimize(tree);
  }
  state.SetLabel(part.where);
  state.counters["tree_MiB"] = tree_mib;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.text.size()));
}
BENCHMARK(BM_ParseLargestSlidePart)->Unit(benchmark::kMillisecond);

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
  const base::testing::TempDir dir("pptx_convert_bench_");
  fs::path input = dir / "generated.pptx";
  std::ofstream(input, std::ios::binary) << deck.zip();
  for (auto _ : state) {
    auto r = pptd::convert::convert_pptx_to_pptd(input.string(), (dir / "out").string());
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.SetComplexityN(slides);
  state.counters["peak_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ConvertGeneratedDeck)->Arg(50)->Arg(100)->Arg(200)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace


// 0: a 20 MB slide of empty shapes that deflates to a few kilobytes;
// 1: a tiny file whose presentation part declares 1 GiB and holds one byte;
// 2: a slide that declares just under the 1 GiB entry cap.
std::string hostile_deck(int which) {
  using pptd::convert::testing::Deck;
  using pptd::convert::testing::ZipEntryPlan;
  Deck deck = Deck::basic(1);
  if (which == 0) {
    std::string tree;
    tree.reserve(20u << 20);
    while (tree.size() < (20u << 20)) tree += "<p:sp/>";
    deck.parts["ppt/slides/slide1.xml"] = "<p:sld xmlns:p=\"p\"><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:sld>";
    return deck.zip();
  }
  if (which == 1) {
    ZipEntryPlan claim{"ppt/presentation.xml", "x"};
    claim.size_delta = (1 << 30) - 1;
    return pptd::convert::testing::build_zip({claim});
  }
  std::string slide = deck.parts["ppt/slides/slide1.xml"];
  deck.parts.erase("ppt/slides/slide1.xml");
  ZipEntryPlan big{"ppt/slides/slide1.xml", slide};
  big.size_delta = static_cast<std::int64_t>((1ull << 30) - 1 - slide.size());
  return deck.zip({big});
}

void BM_ConvertHostileDeck(benchmark::State& state) {
  const base::testing::TempDir dir("pptx_convert_bench_");
  fs::path deck = dir / "hostile.pptx";
  std::ofstream(deck, std::ios::binary) << hostile_deck(static_cast<int>(state.range(0)));
  std::string error;
  for (auto _ : state) {
    auto r = pptd::convert::convert_pptx_to_pptd(deck.string(), (dir / "out").string());
    error = r.ok() ? "converted" : r.error();
  }
  state.SetLabel(std::to_string(fs::file_size(deck)) + " bytes: " + error);
  state.counters["peak_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ConvertHostileDeck)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
