// The shape passes: one generated slide with n shapes (repeated names, nested
// groups, text, custom paths, pictures), to see the passes stay linear, and
// the corpus deck with the most shapes converted whole. Peak memory is a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "peak_memory.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/convert/element_passes.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pptd::convert;

std::string generated_slide(int n) {
  std::string tree;
  for (int i = 0; i < n; ++i) {
    std::string name = "Shape " + std::to_string(i % (n / 4 + 1));  // every name four times
    std::string xfrm = "<a:xfrm><a:off x=\"" + std::to_string(i * 1000) + "\" y=\"12700\"/><a:ext cx=\"127000\" "
                       "cy=\"63500\"/></a:xfrm>";
    if (i % 50 == 0) tree += "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2\" cy=\"2\"/>"
                             "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></p:grpSpPr>";
    if (i % 10 == 9) {
      tree += "<p:pic><p:nvPicPr><p:cNvPr id=\"1\" name=\"" + name + "\"/></p:nvPicPr><p:blipFill><a:blip "
              "r:embed=\"rId1\"/></p:blipFill><p:spPr>" + xfrm + "</p:spPr></p:pic>";
    } else {
      std::string geometry = i % 7 == 0 ? "<a:custGeom><a:pathLst><a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"0\" "
                                          "y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"10\" y=\"10\"/></a:lnTo></a:path>"
                                          "</a:pathLst></a:custGeom>"
                                        : "<a:prstGeom prst=\"ellipse\"/>";
      tree += "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + name + "\"/></p:nvSpPr><p:spPr>" + xfrm + geometry +
              "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></p:spPr>" +
              (i % 3 == 0 ? "<p:txBody><a:bodyPr/><a:p><a:r><a:t>text</a:t></a:r></a:p></p:txBody>" : "") +
              "</p:sp>";
    }
    if (i % 50 == 49 || i == n - 1) tree += "</p:grpSp>";
  }
  return "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:sld>";
}

void BM_ShapePassesOnOneSlide(benchmark::State& state) {
  std::string text = generated_slide(static_cast<int>(state.range(0)));
  XmlNode tree = *parse_xml_part(text);
  ThemeColors colors{{"dk1", "#000000"}};
  ThemeFonts fonts;
  ThemeFormats formats;
  RelationshipMap rels{{"rId1", "../media/image1.png"}};
  std::size_t count = 0;
  for (auto _ : state) {
    MediaStore media;
    ShapeInput in{text, tree, "", colors, rels, "ppt/slides/slide1.xml", media, nullptr, nullptr, nullptr, fonts,
                  formats, 1};
    auto elements = convert_shapes(in);
    merge_picture_elements(tree, elements, convert_slide_pictures(tree, rels, in.part_path, media, colors), colors);
    order_elements_by_document(elements, tree);
    make_element_ids_unique(elements);
    count = elements.size();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["elements"] = static_cast<double>(count);
  state.counters["peak_MiB"] = peak_rss_mib();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ShapePassesOnOneSlide)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// The corpus deck with the most shapes (VEXA_SHAPES_DECK names another).
void BM_ConvertMostShapesDeck(benchmark::State& state) {
  fs::path deck = fs::path(VEXA_SOURCE_DIR) / "../shared/corpus/pptx/poi__HowWeRefactor-real-deck.pptx";
  if (const char* env = std::getenv("VEXA_SHAPES_DECK")) deck = env;
  if (!fs::exists(deck)) {
    state.SkipWithError("deck not found");
    return;
  }
  const base::testing::TempDir dir("shapes_bench_");
  const fs::path out = dir / "out";
  for (auto _ : state) {
    auto r = convert_pptx_to_pptd(deck.string(), out.string());
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.SetLabel(deck.filename().string());
  state.counters["peak_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ConvertMostShapesDeck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
