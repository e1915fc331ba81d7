// Real decks through the whole converter: an independent script recomputes
// every named shape's and picture's bounds from the package, and a few decks
// are compared page by page with their golden pages (VEXA_UPDATE_GOLDEN=1
// rewrites them).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fstream>

#include "deck_builder.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/document/file_text.hpp"
#include "base/testing/temp_dir.hpp"
#include "corpus_decks.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

using pptd::testing::corpus_decks;

fs::path scratch(const std::string& name) {
  static const base::testing::TempDir root("vexa-shapes-");
  fs::path p = root / name;
  fs::remove_all(p);
  return p;
}

std::string read_all(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(ConvertCorpusShapes, BoundsAgreeWithAnIndependentReading) {
  auto decks = corpus_decks();
  ASSERT_GE(decks.size(), 4u);
  for (const fs::path& deck : decks) {
    fs::path out = scratch(deck.stem().string());
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), out.string()).ok()) << deck;
    std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/bounds_oracle.py '" + deck.string() + "' '" +
                      out.string() + "' 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0) << text;
  }
}

TEST(ConvertCorpusShapes, GoldenPages) {
  const fs::path golden_root = fs::path(VEXA_TEST_DIR) / "golden";
  bool update = std::getenv("VEXA_UPDATE_GOLDEN") != nullptr;
  for (const char* name : {"poi__54542_cropped_bitmap", "shapecrawler__059_crop-images", "python-pptx__shp-shapes",
                           "poi__minimal-gradient-fill-issue"}) {
    fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx" / (std::string(name) + ".pptx");
    fs::path out = scratch(name);
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), out.string()).ok()) << deck;
    fs::path golden = golden_root / name;
    if (update) {
      fs::remove_all(golden);
      fs::create_directories(golden);
    }
    for (const auto& e : fs::directory_iterator(out / "pages")) {
      fs::path g = golden / e.path().filename();
      if (update) fs::copy_file(e.path(), g);
      EXPECT_EQ(read_all(e.path()), read_all(g)) << name << " " << e.path().filename();
    }
    std::size_t golden_pages = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(golden)) ++golden_pages;
    std::size_t pages = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out / "pages")) ++pages;
    EXPECT_EQ(pages, golden_pages) << name;
  }
}

// Repeated names, nested groups, split shapes, a picture named like a shape
// and its border shape, an extension list after a transform, an escaped name.
TEST(ConvertCorpusShapes, FixtureDeckGoldenPage) {
  auto xfrm = [](int x, int y, int cx, int cy) {
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
  };
  auto sp = [&](const std::string& name, int x, const std::string& props, const std::string& text = "") {
    std::string body = text.empty() ? "" : "<p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:txBody>";
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + name + "\"/></p:nvSpPr><p:spPr>" +
           xfrm(x, 127000, 635000, 381000) + props + "</p:spPr>" + body + "</p:sp>";
  };
  auto pic = [&](const std::string& name, int x) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"" + name + "\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId9\"/>"
           "<a:srcRect l=\"10000\"/><a:stretch/></p:blipFill><p:spPr>" + xfrm(x, 1270000, 635000, 381000) +
           "<a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
  };
  std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"Group\"/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
                      "<a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"2540000\" cy=\"1270000\"/>"
                      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1270000\" cy=\"1270000\"/></a:xfrm>"
                      "<a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill></p:grpSpPr>";
  std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  std::string tree =
      sp("Twin", 0, red) + sp("Twin", 127000, red, "second twin") + group + group +
      sp("Twin", 0, "<a:grpFill/>") + pic("Twin", 0) + "</p:grpSp></p:grpSp>" +
      sp("Oval", 254000, "<a:prstGeom prst=\"ellipse\"/>", "in the oval") +
      sp("A &amp; B", 381000, "<a:extLst><a:ext uri=\"{1}\"/></a:extLst>", "escaped") + pic("Photo", 508000) +
      sp("Photo-border", 508000, "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln>") +
      "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"9\" name=\"Arrow\"/></p:nvCxnSpPr><p:spPr>" + xfrm(0, 2540000, 1270000, 0) +
      "<a:prstGeom prst=\"straightConnector1\"/><a:ln w=\"12700\"><a:headEnd type=\"stealth\"/>"
      "<a:tailEnd type=\"triangle\"/></a:ln></p:spPr></p:cxnSp>";
  auto deck = testing::Deck::basic(1);
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
      testing::rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                         {"rId9", "image", "../media/image1.png"}});
  deck.parts["ppt/media/image1.png"] = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0');
  fs::path dir = scratch("fixture");
  fs::create_directories(dir);
  std::ofstream(dir / "d.pptx", std::ios::binary) << deck.zip();
  ASSERT_TRUE(convert_pptx_to_pptd((dir / "d.pptx").string(), (dir / "out").string()).ok());
  fs::path golden = fs::path(VEXA_TEST_DIR) / "golden/fixture-page-1.page";
  if (std::getenv("VEXA_UPDATE_GOLDEN")) fs::copy_file(dir / "out/pages/page-1.page", golden,
                                                       fs::copy_options::overwrite_existing);
  EXPECT_EQ(read_all(dir / "out/pages/page-1.page"), read_all(golden));
}

}  // namespace
}  // namespace pptd::convert
