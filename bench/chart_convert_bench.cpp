// Chart conversion with long series: convert_chart over a line chart and a
// scatter chart of n points (parse, point lists, data table, series), and a
// one-slide deck holding the 100,000-point chart converted whole (chart part
// normalised and rewritten, page written). Peak memory is a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "deck_builder.hpp"
#include "peak_memory.hpp"
#include "pptd_core/convert/charts/chart_convert.hpp"
#include "pptd_core/convert/converter.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pptd::convert;

std::string points(const char* cache, int n, bool text, double scale) {
  std::string out = std::string("<c:") + cache + "><c:ptCount val=\"" + std::to_string(n) + "\"/>";
  for (int i = 0; i < n; ++i) {
    out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" +
           (text ? "Day " + std::to_string(i) : std::to_string(i * scale + 0.25)) + "</c:v></c:pt>";
  }
  return out + "</c:" + cache + ">";
}

std::string chart_part(int n, bool scatter) {
  std::string ser = "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef><c:strCache><c:ptCount val=\"1\"/>"
                    "<c:pt idx=\"0\"><c:v>Readings</c:v></c:pt></c:strCache></c:strRef></c:tx><c:spPr><a:ln "
                    "w=\"19050\"><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:ln></c:spPr>";
  if (scatter) {
    ser += "<c:xVal><c:numRef>" + points("numCache", n, false, 0.5) + "</c:numRef></c:xVal><c:yVal><c:numRef>" +
           points("numCache", n, false, 1.5) + "</c:numRef></c:yVal>";
  } else {
    ser += "<c:cat><c:strRef>" + points("strCache", n, true, 1) + "</c:strRef></c:cat><c:val><c:numRef>" +
           points("numCache", n, false, 1.5) + "</c:numRef></c:val><c:smooth val=\"0\"/>";
  }
  ser += "</c:ser>";
  std::string type = scatter ? "scatterChart" : "lineChart";
  std::string axes = scatter ? "<c:valAx><c:axId val=\"1\"/><c:axPos val=\"b\"/></c:valAx><c:valAx><c:axId "
                               "val=\"2\"/><c:axPos val=\"l\"/><c:majorGridlines/></c:valAx>"
                             : "<c:catAx><c:axId val=\"1\"/><c:axPos val=\"b\"/></c:catAx><c:valAx><c:axId val=\"2\"/>"
                               "<c:axPos val=\"l\"/><c:majorGridlines/></c:valAx>";
  return "<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\"><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>Readings</a:t>"
         "</a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:" + type + ">" + ser +
         "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:" + type + ">" + axes +
         "</c:plotArea><c:legend><c:legendPos val=\"b\"/></c:legend></c:chart></c:chartSpace>";
}

void BM_ConvertChart(benchmark::State& state, bool scatter) {
  const int n = static_cast<int>(state.range(0));
  std::string part = chart_part(n, scatter);
  ThemeColors colors{{"accent1", "#4472C4"}};
  for (auto _ : state) {
    auto chart = charts::convert_chart(part, colors);
    if (!chart) state.SkipWithError("no chart");
    benchmark::DoNotOptimize(chart);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(part.size()));
  state.counters["peak_MiB"] = peak_rss_mib();
}
BENCHMARK_CAPTURE(BM_ConvertChart, line, false)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertChart, scatter, true)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole road of one chart: read, normalise, rewrite colours, convert,
// order, write the page.
void BM_ConvertDeckWithLongChart(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto deck = testing::Deck::basic(1);
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:c=\"c\"><p:cSld><p:spTree><p:graphicFrame>"
      "<p:nvGraphicFramePr><p:cNvPr id=\"2\" name=\"Chart 1\"/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"9144000\" cy=\"5143500\"/></p:xfrm><a:graphic><a:graphicData><c:chart r:id=\"rId2\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
      testing::rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                         {"rId2", "chart", "../charts/chart1.xml"}});
  deck.parts["ppt/charts/chart1.xml"] = chart_part(n, false);
  const base::testing::TempDir dir("bench-chart-");
  std::ofstream(dir / "deck.pptx", std::ios::binary) << deck.zip();
  for (auto _ : state) {
    auto r = convert_pptx_to_pptd((dir / "deck.pptx").string(), (dir / "out").string());
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.counters["page_MiB"] = static_cast<double>(fs::file_size(dir / "out/pages/page-1.page")) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = peak_rss_mib();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ConvertDeckWithLongChart)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
