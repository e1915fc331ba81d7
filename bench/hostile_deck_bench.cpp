// Decks built to hurt, converted whole: what each costs in time and peak memory.
// - slides sharing one zip entry of a huge text (every page as large as that text):
//   peak memory should stay near that of one such page, whatever the slide count;
// - pictures sharing one zip entry: one media file, whatever the picture count;
// - a chart declaring a million points and holding none: as cheap as a short chart.
// Peak memory is the process's: run one benchmark per process
// (--benchmark_filter) to read it for that one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "deck_builder.hpp"
#include "peak_memory.hpp"
#include "pptd_core/convert/converter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pptd::convert;
using testing::ZipEntryPlan;

// `slides` slides whose parts all are one entry holding a text run of `mib` MiB.
std::string shared_text_deck(int slides, std::size_t mib) {
  testing::Deck deck = testing::Deck::basic(slides);
  std::vector<ZipEntryPlan> extra;
  const std::string slide =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" "
      "name=\"T\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
      "cx=\"914400\" cy=\"457200\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>" +
      std::string(mib << 20, 'w') + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  for (int k = 1; k <= slides; ++k) {
    const std::string name = "ppt/slides/slide" + std::to_string(k) + ".xml";
    deck.parts.erase(name);
    if (k == 1) extra.push_back({name, slide});
    else extra.push_back({name, "", true, false, 0, 0, false, 0, false, "ppt/slides/slide1.xml"});
  }
  return deck.zip(extra);
}

// One slide of `pictures` pictures, every picture part one entry of `mib` MiB.
std::string shared_picture_deck(int pictures, std::size_t mib) {
  testing::Deck deck = testing::Deck::basic(1);
  std::vector<ZipEntryPlan> extra{{"ppt/media/image1.png", "\x89PNG\r\n\x1a\n" + std::string(mib << 20, '\0')}};
  std::vector<std::array<std::string, 3>> rels{{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}};
  std::string pics;
  for (int i = 1; i <= pictures; ++i) {
    const std::string n = std::to_string(i), rid = "rId" + std::to_string(i + 1);
    if (i > 1) extra.push_back({"ppt/media/image" + n + ".png", "", true, false, 0, 0, false, 0, false,
                                "ppt/media/image1.png"});
    rels.push_back({rid, "image", "../media/image" + n + ".png"});
    pics += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(i + 1) + "\" name=\"P" + n +
            "\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rid +
            "\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/>"
            "</a:xfrm></p:spPr></p:pic>";
  }
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" + pics + "</p:spTree></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] = testing::rels_xml(rels);
  return deck.zip(extra);
}

std::uint64_t bytes_under(const fs::path& root) {
  std::uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

void convert_deck(benchmark::State& state, const std::string& zip) {
  base::testing::TempDir dir("bench_hostile_");
  const fs::path input = dir.path() / "deck.pptx", output = dir.path() / "out";
  std::ofstream(input, std::ios::binary) << zip;
  std::uint64_t written = 0;
  for (auto _ : state) {
    fs::remove_all(output);
    auto r = convert_pptx_to_pptd(input.string(), output.string(), nullptr, 0);
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    written = bytes_under(output);
  }
  state.counters["deck_KiB"] = static_cast<double>(zip.size()) / 1024.0;
  state.counters["written_MiB"] = static_cast<double>(written) / (1 << 20);
  state.counters["peak_MiB"] = peak_rss_mib();
}

void BM_SlidesSharingOneHugeText(benchmark::State& state) {
  convert_deck(state, shared_text_deck(static_cast<int>(state.range(0)), 32));
}
BENCHMARK(BM_SlidesSharingOneHugeText)->Arg(1)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PicturesSharingOneEntry(benchmark::State& state) {
  convert_deck(state, shared_picture_deck(static_cast<int>(state.range(0)), 64));
}
BENCHMARK(BM_PicturesSharingOneEntry)->Arg(8)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A bar chart of one series whose caches declare `count` points and hold none.
std::string empty_count_deck(const std::string& count) {
  testing::Deck deck = testing::Deck::basic(1);
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:c=\"c\"><p:cSld><p:spTree><p:graphicFrame>"
      "<p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Chart 1\"/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"9144000\" cy=\"5143500\"/></p:xfrm><a:graphic><a:graphicData><c:chart r:id=\"rId2\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] = testing::rels_xml(
      {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "chart", "../charts/chart1.xml"}});
  deck.parts["ppt/charts/chart1.xml"] =
      "<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\"><c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:ser>"
      "<c:idx val=\"0\"/><c:order val=\"0\"/><c:cat><c:strRef><c:strCache><c:ptCount val=\"" + count +
      "\"/></c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache><c:ptCount val=\"" + count +
      "\"/></c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx>"
      "<c:axId val=\"1\"/><c:axPos val=\"b\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:axPos val=\"l\"/></c:valAx>"
      "</c:plotArea></c:chart></c:chartSpace>";
  return deck.zip();
}

void BM_ChartOfEmptyPointCount(benchmark::State& state) {
  convert_deck(state, empty_count_deck(std::to_string(state.range(0))));
}
BENCHMARK(BM_ChartOfEmptyPointCount)->Arg(12)->Arg(1048575)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
