// Text bodies to rich-text elements: the text of a 100-slide deck with ten
// styled, bulleted paragraphs per body, and a text style pass over its pages.

#include <benchmark/benchmark.h>

#include <string>

#include "pptd_core/convert/richtext/text_element.hpp"
#include "pptd_core/convert/text_styles.hpp"

namespace {

using namespace pptd::convert;
using namespace pptd::convert::richtext;

std::string body_xml(int slide) {
  std::string xml = "<p:sp><p:txBody><a:bodyPr anchor=\"ctr\"/><a:lstStyle><a:lvl1pPr><a:buChar char=\"-\"/>"
                    "<a:defRPr sz=\"2000\"/></a:lvl1pPr></a:lstStyle>";
  for (int i = 0; i < 10; ++i) {
    xml += "<a:p><a:pPr lvl=\"" + std::to_string(i % 3) + "\"><a:lnSpc><a:spcPct val=\"110000\"/></a:lnSpc></a:pPr>";
    xml += "<a:r><a:rPr b=\"1\"><a:solidFill><a:srgbClr val=\"1F4E79\"/></a:solidFill></a:rPr><a:t>Point " +
           std::to_string(slide * 10 + i) + ": </a:t></a:r>";
    xml += "<a:r><a:rPr i=\"1\"/><a:t>a longer run of ordinary text &amp; some detail &lt;here&gt;</a:t></a:r>";
    xml += "<a:r><a:rPr><a:hlinkClick r:id=\"rId1\"/></a:rPr><a:t>link</a:t></a:r><a:br/>";
    xml += "<a:r><a:rPr baseline=\"30000\"/><a:t>note</a:t></a:r></a:p>";
  }
  return xml + "</p:txBody></p:sp>";
}

void BM_TextHeavyDeck(benchmark::State& state) {
  std::vector<XmlNode> shapes;
  for (int s = 0; s < 100; ++s) shapes.push_back(*parse_xml_part(body_xml(s)));
  ThemeColors colors = {{"accent1", "#1F4E79"}};
  TextInheritance inheritance;
  LinkTargets links = {{"rId1", "https://example.com/?a=1&b=2"}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::vector<pptd::YamlValue>> pages(100);
    for (int s = 0; s < 100; ++s) {
      const XmlNode* body = find_child(shapes[s], "txBody");
      std::vector<const XmlNode*> paragraphs;
      for (const XmlNode& c : body->children) paragraphs.push_back(&c);
      TextElementInput in{"t", {0, 0, 600, 400}, shapes[s], paragraphs, links, colors, inheritance, false,
                          static_cast<std::uint64_t>(s + 1), std::nullopt};
      pages[s].push_back(build_text_element(in));
      bytes += pages[s].back().find("content")->find("text")->as_string().size();
    }
    std::vector<std::vector<pptd::YamlValue>*> refs;
    for (auto& p : pages) refs.push_back(&p);
    benchmark::DoNotOptimize(collect_text_styles(refs));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TextHeavyDeck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
