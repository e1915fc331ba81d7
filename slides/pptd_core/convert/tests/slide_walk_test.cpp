// The slide walk: slides that do not parse or have no relationships, and the
// presentation's first number.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "deck_builder.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/convert/slide_walk.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

TEST(ConvertSlideWalk, FirstSlideNumber) {
  struct Case {
    const char* attr;
    std::uint64_t n;
  } cases[] = {{"+5", 5}, {"0", 0}, {"-1", 1}, {"", 1}, {"1a", 1}, {"99999999999999999999", 1}, {"12", 12}};
  for (const Case& c : cases) {
    std::string xml = std::string("<p:presentation xmlns:p='p' firstSlideNum='") + c.attr + "'/>";
    EXPECT_EQ(read_first_slide_number(xml), c.n) << c.attr;
  }
  EXPECT_EQ(read_first_slide_number("<p:presentation/>"), 1u);
  EXPECT_EQ(read_first_slide_number("<p:presentation firstSlideNum='4'>"), 1u);
}

TEST(ConvertSlideWalk, BrokenSlidesAndMissingRelationshipsStillGivePages) {
  auto deck = testing::Deck::basic(2);
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/>"
      "</a:solidFill></p:bgPr></p:bg><p:spTree></p:cSld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
      testing::rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                         {"rId2", "notesSlide", "../notesSlides/notesSlide1.xml"}});
  deck.parts["ppt/notesSlides/notesSlide1.xml"] = "<p:notes xmlns:a=\"a\"><a:p><a:t>kept</a:t></a:p></p:notes>";
  deck.parts.erase("ppt/slides/_rels/slide2.xml.rels");
  const base::testing::TempDir dir("pptd_walk_");
  std::ofstream(dir / "d.pptx", std::ios::binary) << deck.zip();
  ConversionStats stats;
  ASSERT_TRUE(convert_pptx_to_pptd((dir / "d.pptx").string(), (dir / "out").string(), &stats).ok());
  std::ifstream p1(dir / "out/pages/page-1.page");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(p1), {}), "pageType: content\nnotes: kept\nelements: []\n");
  std::ifstream p2(dir / "out/pages/page-2.page");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(p2), {}), "pageType: content\nelements: []\n");
  EXPECT_EQ(stats.inherited_conversions, 2u);  // only slide 1 reaches the layout and master
}

}  // namespace
}  // namespace pptd::convert
