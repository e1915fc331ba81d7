// The conversion driver over crafted packages: manifest and pages, the
// inherited-element cache, notes, backgrounds, media and every failure text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "corpus_decks.hpp"
#include "captured_log.hpp"
#include "deck_builder.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/log/log.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;
using testing::Deck;
using testing::rels_xml;
using testing::ZipEntryPlan;

// What the conversion logs; a process installs one logger, so the tests share it.
std::vector<std::string>& captured_log() {
  test_log::install();
  return test_log::Capture::messages();
}

class ConvertDriver : public ::testing::Test {
 protected:
  std::string write_deck(const std::string& bytes, const std::string& name = "deck.pptx") {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string out() const { return (dir_ / "out").string(); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  base::Result<void> convert(const Deck& deck, ConversionStats* stats = nullptr,
                             const std::vector<ZipEntryPlan>& extra = {}) {
    return convert_pptx_to_pptd(write_deck(deck.zip(extra)), out(), stats);
  }

  base::testing::TempDir dir_{"pptd_convert_"};
};

TEST_F(ConvertDriver, ManifestAndPages) {
  ConversionStats stats;
  ASSERT_TRUE(convert(Deck::basic(2), &stats).ok());
  EXPECT_EQ(read(fs::path(out()) / "presentation.pptd"),
            "version: v2\n"
            "title: Deck & Co\n"
            "theme:\n"
            "  colors:\n"
            "    dk1: \"#000000\"\n"
            "    lt1: \"#FFFFFF\"\n"
            "    dk2: \"#44546A\"\n"
            "    lt2: \"#E7E6E6\"\n"
            "    accent1: \"#4472C4\"\n"
            "    accent2: \"#ED7D31\"\n"
            "    custom: \"#123456\"\n"
            "size: [720, 405]\n"
            "pages:\n"
            "  - pages/page-1.page\n"
            "  - pages/page-2.page\n");
  EXPECT_EQ(read(fs::path(out()) / "pages/page-2.page"), "pageType: content\nelements: []\n");
  EXPECT_FALSE(fs::exists(fs::path(out()) / "media"));
  EXPECT_EQ(stats.pages, 2u);
}

TEST_F(ConvertDriver, InheritedPartsConvertOncePerColourMap) {
  Deck deck = Deck::basic(4);
  ConversionStats stats;
  ASSERT_TRUE(convert(deck, &stats).ok());
  EXPECT_EQ(stats.inherited_conversions, 2u);  // the master and the layout, once each

  deck.parts["ppt/slides/slide3.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld/><p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\"/></p:clrMapOvr>"
      "</p:sld>";
  ASSERT_TRUE(convert(deck, &stats).ok());
  EXPECT_EQ(stats.inherited_conversions, 4u);

  deck.parts["ppt/slideLayouts/slideLayout1.xml"] = "<p:sldLayout xmlns:p=\"p\" showMasterSp=\"0\"/>";
  ASSERT_TRUE(convert(deck, &stats).ok());
  EXPECT_EQ(stats.inherited_conversions, 2u);  // layouts only: the master stays hidden

  deck.parts["ppt/slideLayouts/slideLayout1.xml"] = "<p:sldLayout xmlns:p=\"p\" showMasterSp=\"false\"/>";
  ASSERT_TRUE(convert(deck, &stats).ok());
  EXPECT_EQ(stats.inherited_conversions, 4u);

  deck.parts.erase("ppt/slideLayouts/slideLayout1.xml");  // its relationships still lead to the master
  ASSERT_TRUE(convert(deck, &stats).ok());
  EXPECT_EQ(stats.inherited_conversions, 2u);
}

TEST_F(ConvertDriver, NotesBackgroundsAndMedia) {
  Deck deck = Deck::basic(3);
  std::string jpeg = "\xFF\xD8\xFF\xE0 not really a jpeg but it starts like one";
  std::string png = "\x89PNG\r\n\x1a\n rest";
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\">"
      "<a:alphaModFix amt=\"50000\"/></a:blip><a:srcRect l=\"10000\"/></a:blipFill></p:bgPr></p:bg>"
      "<p:spTree/></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "image", "../media/image1.png"},
                {"rId3", "notesSlide", "../notesSlides/notesSlide1.xml"}});
  deck.parts["ppt/media/image1.png"] = jpeg;
  deck.parts["ppt/notesSlides/notesSlide1.xml"] =
      "<p:notes xmlns:p=\"p\" xmlns:a=\"a\"><p:txBody><a:p><a:r><a:t>Hello</a:t></a:r><a:r><a:t>World</a:t></a:r>"
      "</a:p><a:p/><a:p><a:r><a:t>Second</a:t></a:r><a:br/><a:r><a:t>line</a:t></a:r></a:p><a:p/></p:txBody>"
      "<p:sp><a:p><a:fld><a:t>3</a:t></a:fld></a:p></p:sp></p:notes>";
  deck.parts["ppt/slides/slide2.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"/>"
      "</a:solidFill></p:bgPr></p:bg></p:cSld></p:sld>";
  deck.parts["ppt/slides/slide3.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId9\"/>"
      "</a:blipFill><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></p:bgPr></p:bg></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide3.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "image", "../media/image2.emf"}});
  deck.parts["ppt/media/image2.emf"] = png;
  ConversionStats stats;
  ASSERT_TRUE(convert(deck, &stats).ok());
  EXPECT_EQ(read(fs::path(out()) / "pages/page-1.page"),
            "pageType: content\n"
            "background:\n"
            "  type: image\n"
            "  src: media/image-1.jpg\n"
            "  opacity: 0.5\n"
            "  crop:\n"
            "    left: 0.1\n"
            "notes: |-\n"
            "  HelloWorld\n"
            "  \n"
            "  Second\n"
            "  line\n"
            "  \n"
            "  3\n"
            "elements: []\n");
  EXPECT_EQ(read(fs::path(out()) / "pages/page-2.page"),
            "pageType: content\nbackground:\n  type: solid\n  color: $lt1\nelements: []\n");
  EXPECT_EQ(read(fs::path(out()) / "pages/page-3.page"), "pageType: content\nelements: []\n");
  EXPECT_EQ(read(fs::path(out()) / "media/image-1.jpg"), jpeg);
  EXPECT_EQ(stats.media, 1u);
}

TEST_F(ConvertDriver, BackgroundsOfTheThemesListTakeTheReferencesColour) {
  // bgRef 1001 and above name the theme's background fills, in the reference's colour.
  Deck deck = Deck::basic(3);
  std::string theme = testing::kTheme;
  theme.replace(theme.find("</a:themeElements>"), 0,
                "<a:fmtScheme><a:fillStyleLst/><a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
                "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"100000\">"
                "<a:schemeClr val=\"phClr\"><a:lumMod val=\"50000\"/></a:schemeClr></a:gs></a:gsLst><a:lin ang=\"5400000\"/>"
                "</a:gradFill><a:blipFill><a:blip r:embed=\"rId1\" xmlns:r=\"r\"/><a:tile sx=\"50000\" sy=\"50000\"/>"
                "</a:blipFill></a:bgFillStyleLst></a:fmtScheme>");
  deck.parts["ppt/theme/theme1.xml"] = theme;
  deck.parts["ppt/theme/_rels/theme1.xml.rels"] = rels_xml({{"rId1", "image", "../media/texture.png"}});
  deck.parts["ppt/media/texture.png"] = "\x89PNG\r\n\x1a\n texture";
  auto slide = [](const std::string& idx, const std::string& color) {
    return "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgRef idx=\"" + idx + "\">" + color +
           "</p:bgRef></p:bg><p:spTree/></p:cSld></p:sld>";
  };
  deck.parts["ppt/slides/slide1.xml"] = slide("1002", "<a:srgbClr val=\"FF0000\"/>");
  deck.parts["ppt/slides/slide2.xml"] = slide("1003", "<a:srgbClr val=\"FF0000\"/>");
  deck.parts["ppt/slides/slide3.xml"] = slide("1001", "<a:schemeClr val=\"accent2\"/>");
  ASSERT_TRUE(convert(deck).ok());
  const std::string gradient = read(fs::path(out()) / "pages/page-1.page");
  EXPECT_NE(gradient.find("type: gradient"), std::string::npos) << gradient;
  EXPECT_NE(gradient.find("color: \"#FF0000\""), std::string::npos) << gradient;
  EXPECT_NE(gradient.find("color: \"#800000\""), std::string::npos) << gradient;
  const std::string picture = read(fs::path(out()) / "pages/page-2.page");
  EXPECT_NE(picture.find("type: image"), std::string::npos) << picture;
  EXPECT_NE(picture.find("mode: tile"), std::string::npos) << picture;
  EXPECT_NE(picture.find("scaleX: 0.5"), std::string::npos) << picture;
  EXPECT_TRUE(fs::exists(fs::path(out()) / "media/image-1.png"));
  EXPECT_EQ(read(fs::path(out()) / "pages/page-3.page"),
            "pageType: content\nbackground:\n  type: solid\n  color: $accent2\nelements: []\n");
  // A master of another theme names that theme's list, which is not read: the colour stays.
  deck.parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = rels_xml({{"rId1", "theme", "../theme/theme2.xml"}});
  fs::remove_all(out());
  ASSERT_TRUE(convert(deck).ok());
  EXPECT_EQ(read(fs::path(out()) / "pages/page-1.page"),
            "pageType: content\nbackground:\n  type: solid\n  color: \"#FF0000\"\nelements: []\n");
}

TEST_F(ConvertDriver, SlidesWithoutABackgroundShowTheirLayoutsOrMasters) {
  Deck deck = Deck::basic(3);
  deck.parts["ppt/slideMasters/slideMaster1.xml"] =
      "<p:sldMaster xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"tx1\"/>"
      "</p:bgRef></p:bg></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>"
      "</p:sldMaster>";
  // The second slide has a layout of its own with a background.
  deck.parts["ppt/slides/_rels/slide2.xml.rels"] = rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"}});
  deck.parts["ppt/slideLayouts/slideLayout2.xml"] =
      "<p:sldLayout xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"654321\"/>"
      "</a:solidFill></p:bgPr></p:bg></p:cSld></p:sldLayout>";
  deck.parts["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] =
      rels_xml({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
  deck.parts["ppt/slides/slide3.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"ABCDEF\"/>"
      "</a:solidFill></p:bgPr></p:bg></p:cSld></p:sld>";
  ASSERT_TRUE(convert(deck).ok());
  auto background = [&](int page) {
    std::string text = read(fs::path(out()) / ("pages/page-" + std::to_string(page) + ".page"));
    auto at = text.find("color: ");
    return at == std::string::npos ? std::string("none") : text.substr(at + 7, text.find('\n', at) - at - 7);
  };
  EXPECT_EQ(background(1), "$dk1");  // the master's, through the colour map
  EXPECT_EQ(background(2), "\"#654321\"");
  EXPECT_EQ(background(3), "\"#ABCDEF\"");
}

TEST_F(ConvertDriver, ThemeTextDefaultsFollowTheMastersColourMap) {
  Deck deck = Deck::basic(1);
  std::string theme = testing::kTheme;
  theme.insert(theme.find("</a:theme>"),
               "<a:objectDefaults><a:spDef><a:spPr/><a:bodyPr/><a:lstStyle><a:defPPr><a:defRPr sz=\"1800\">"
               "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:defRPr></a:defPPr></a:lstStyle></a:spDef>"
               "</a:objectDefaults>");
  deck.parts["ppt/theme/theme1.xml"] = theme;
  // A dark master: text 1 is the light colour.
  deck.parts["ppt/slideMasters/slideMaster1.xml"] =
      "<p:sldMaster xmlns:p=\"p\"><p:cSld/><p:clrMap bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\" "
      "accent1=\"accent1\"/></p:sldMaster>";
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/>"
      "<p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"2540000\" cy=\"1270000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr><p:txBody><a:bodyPr/>"
      "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Hello</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  ASSERT_TRUE(convert(deck).ok());
  const std::string page = read(fs::path(out()) / "pages/page-1.page");
  EXPECT_NE(page.find("Hello"), std::string::npos) << page;
  EXPECT_NE(page.find("color: $lt1"), std::string::npos) << page;
  EXPECT_EQ(page.find("color: $dk1"), std::string::npos) << page;
}

TEST_F(ConvertDriver, PresentationEdgeCases) {
  Deck deck = Deck::basic(3);
  // The second slide names an unknown relationship; sizes fall back.
  std::string& pres = deck.parts["ppt/presentation.xml"];
  pres.replace(pres.find("rId12"), 5, "rId99");
  pres.replace(pres.find("cy=\"5143500\""), 12, "cy=\"x\"");
  deck.parts["docProps/core.xml"] = "<cp:c xmlns:cp='c' xmlns:dc='d'><dc:title/><dc:title>  </dc:title></cp:c>";
  deck.parts.erase("ppt/theme/theme1.xml");
  ASSERT_TRUE(convert(deck).ok());
  EXPECT_EQ(read(fs::path(out()) / "presentation.pptd"),
            "version: v2\nsize: [960, 540]\npages:\n  - pages/page-1.page\n  - pages/page-2.page\n");
}

TEST_F(ConvertDriver, APackageHoldsOnlyWhatItsConversionWrote) {
  const fs::path o = out();
  ASSERT_TRUE(convert(Deck::basic(3)).ok());
  // What an earlier package and the user left in the folder.
  fs::create_directories(o / "media");
  std::ofstream(o / "media/image-9.png") << "old picture";
  std::ofstream(o / "media/logo.png") << "mine";
  std::ofstream(o / "pages/notes.txt") << "mine";
  std::ofstream(o / "other.pptd") << "version: v2\n";
  std::ofstream(o / "readme.txt") << "mine";
  ASSERT_TRUE(convert(Deck::basic(1)).ok());
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(o)) left.push_back(fs::relative(e.path(), o).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"media", "media/logo.png", "pages", "pages/notes.txt", "pages/page-1.page",
                                            "presentation.pptd", "readme.txt"}));

  // A failing conversion leaves the earlier package as it was and adds nothing.
  Deck broken = Deck::basic(2);
  broken.parts.erase("ppt/slides/slide2.xml");
  EXPECT_EQ(convert(broken).error(), "missing PPTX part: ppt/slides/slide2.xml");
  std::vector<std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(o)) after.push_back(fs::relative(e.path(), o).string());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, left);
  EXPECT_NE(read(o / "presentation.pptd").find("pages/page-1.page"), std::string::npos);

  // Into a folder that did not exist, a failure leaves nothing at all.
  fs::remove_all(o);
  EXPECT_FALSE(convert(broken).ok());
  EXPECT_FALSE(fs::exists(o));
}

TEST_F(ConvertDriver, LinksInTheOutputFolderAreReplacedNotFollowed) {
  const fs::path o = out(), elsewhere = dir_ / "elsewhere";
  for (const char* sub : {"pages", "media"}) fs::create_directories(elsewhere / sub);
  std::ofstream(elsewhere / "pages/page-1.page") << "someone's page";
  std::ofstream(elsewhere / "media/image-1.png") << "someone's picture";
  std::ofstream(elsewhere / "theirs.pptd") << "someone's manifest";
  fs::create_directories(o);
  fs::create_directory_symlink(elsewhere / "pages", o / "pages");
  fs::create_directory_symlink(elsewhere / "media", o / "media");
  fs::create_symlink(elsewhere / "theirs.pptd", o / "presentation.pptd");
  fs::create_symlink(elsewhere / "theirs.pptd", o / "old.pptd");

  Deck deck = Deck::basic(1);
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/>"
      "</a:blipFill></p:bgPr></p:bg><p:spTree/></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] = rels_xml(
      {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "image", "../media/image1.png"}});
  deck.parts["ppt/media/image1.png"] = "\x89PNG\r\n\x1a\n new";
  ASSERT_TRUE(convert(deck).ok());

  EXPECT_EQ(read(elsewhere / "pages/page-1.page"), "someone's page");
  EXPECT_EQ(read(elsewhere / "media/image-1.png"), "someone's picture");
  EXPECT_EQ(read(elsewhere / "theirs.pptd"), "someone's manifest");
  for (const char* path : {"pages", "media", "presentation.pptd", "pages/page-1.page", "media/image-1.png"})
    EXPECT_FALSE(fs::is_symlink(o / path)) << path;
  EXPECT_FALSE(fs::exists(fs::symlink_status(o / "old.pptd")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(o / "pages")));
  EXPECT_EQ(read(o / "media/image-1.png"), "\x89PNG\r\n\x1a\n new");
  EXPECT_NE(read(o / "presentation.pptd").find("pages/page-1.page"), std::string::npos);
}

// A slide-number field on a master or layout shape that is no placeholder shows
// each slide's own number; other fields keep their text.
TEST_F(ConvertDriver, InheritedSlideNumberFieldsShowEachSlidesNumber) {
  Deck deck = Deck::basic(3);
  auto box = [](const std::string& name, const std::string& paragraph) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"" + name +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr><p:txBody><a:bodyPr/>"
           "<a:p>" + paragraph + "</a:p></p:txBody></p:sp>";
  };
  deck.parts["ppt/slideMasters/slideMaster1.xml"] =
      "<p:sldMaster xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree>" +
      box("Number", "<a:r><a:t>Page </a:t></a:r><a:fld id=\"{1}\" type=\"slidenum\"><a:t>\xE2\x80\xB9#\xE2\x80\xBA</a:t></a:fld>") +
      box("Date", "<a:fld id=\"{2}\" type=\"datetime1\"><a:t>1/2/2026</a:t></a:fld>") +
      "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/></p:sldMaster>";
  std::string& pres = deck.parts["ppt/presentation.xml"];
  pres.insert(pres.find("><p:sldIdLst>"), " firstSlideNum=\"4\"");
  ConversionStats stats;
  ASSERT_TRUE(convert(deck, &stats).ok());
  for (int page = 1; page <= 3; ++page) {
    const std::string text = read(fs::path(out()) / ("pages/page-" + std::to_string(page) + ".page"));
    EXPECT_NE(text.find("Page " + std::to_string(page + 3) + "</"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x80\xB9#"), std::string::npos) << text;
    EXPECT_NE(text.find("1/2/2026"), std::string::npos) << text;
  }
  EXPECT_EQ(stats.inherited_conversions, 4u);  // the master once per number, the layout once
}

TEST_F(ConvertDriver, APictureChoiceInAFormatNotReadTakesTheFallback) {
  Deck deck = Deck::basic(1);
  auto pic = [](const std::string& rel) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
           "<a:blip r:embed=\"" + rel + "\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1270000\" cy=\"1270000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
  };
  deck.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree><mc:AlternateContent "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
      "xmlns:ma=\"http://schemas.microsoft.com/office/mac/drawingml/2008/main\" Requires=\"ma\">" + pic("rId2") +
      "</mc:Choice><mc:Fallback>" + pic("rId3") + "</mc:Fallback></mc:AlternateContent></p:spTree></p:cSld></p:sld>";
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "image", "../media/image3.png"},
                {"rId3", "image", "../media/image4.png"}});
  deck.parts["ppt/media/image3.png"] = "%PDF-1.3\n a PDF under a PNG name";
  deck.parts["ppt/media/image4.png"] = "\x89PNG\r\n\x1a\n the fallback";
  ConversionStats stats;
  ASSERT_TRUE(convert(deck, &stats).ok());
  const std::string page = read(fs::path(out()) / "pages/page-1.page");
  EXPECT_NE(page.find("src: media/image-1.png"), std::string::npos) << page;
  EXPECT_EQ(read(fs::path(out()) / "media/image-1.png"), "\x89PNG\r\n\x1a\n the fallback");
  EXPECT_EQ(stats.media, 1u);
}

TEST_F(ConvertDriver, CoreTitle) {
  struct Case {
    const char* xml;
    std::optional<std::string> title;
  } cases[] = {
      {"<c><dc:title>  A  </dc:title></c>", "A"},
      {"<c><dc:title>A &amp; B</dc:title></c>", "A & B"},  // mended: references are part of it
      {"<c><dc:title><![CDATA[x]]>&#65;</dc:title></c>", "xA"},
      {"<c><dc:title/><title>T</title></c>", "T"},
      {"<c>before<dc:title>\xC2\xA0 </dc:title></c>", std::nullopt},
      {"<c><dc:title>T</c>", "T"},
      {"<c><dc:title>A & B</dc:title></c>", "A"},
      {"<c><dc:title>T", "T"},
      {"<c><dc:title></dc:title></c>", std::nullopt},
      {"<c>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_core_title(c.xml), c.title) << c.xml;
}

TEST_F(ConvertDriver, FailureTexts) {
  std::string missing = (dir_ / "nope.pptx").string();
  EXPECT_EQ(convert_pptx_to_pptd(missing, out()).error(), "failed to read " + missing + ": No such file or directory");
  auto not_zip = convert_pptx_to_pptd(write_deck("not a zip at all, not even close"), out());
  EXPECT_EQ(not_zip.error().rfind("invalid OOXML archive: ", 0), 0u) << not_zip.error();

  struct Case {
    std::string drop;
    std::string error;
  } drops[] = {
      {"ppt/presentation.xml", "missing PPTX part: ppt/presentation.xml"},
      {"ppt/_rels/presentation.xml.rels", "missing PPTX part: ppt/_rels/presentation.xml.rels"},
      {"ppt/slides/slide2.xml", "missing PPTX part: ppt/slides/slide2.xml"},
  };
  for (const Case& c : drops) {
    Deck deck = Deck::basic(2);
    deck.parts.erase(c.drop);
    EXPECT_EQ(convert(deck).error(), c.error);
  }
  EXPECT_FALSE(fs::exists(fs::path(out()) / "presentation.pptd"));  // nothing written but folders

  Deck no_slides = Deck::basic(1);
  no_slides.parts["ppt/_rels/presentation.xml.rels"] = rels_xml({});
  fs::remove_all(out());
  EXPECT_EQ(convert(no_slides).error(), "PPTX contains no slides");
  EXPECT_FALSE(fs::exists(out()));

  for (std::string part : {"ppt/presentation.xml", "ppt/theme/theme1.xml", "docProps/core.xml",
                           "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/slideMasters/slideMaster1.xml"}) {
    Deck deck = Deck::basic(1);
    ZipEntryPlan bad{part, deck.parts[part]};
    bad.crc_delta = 7;
    deck.parts.erase(part);
    EXPECT_EQ(convert(deck, nullptr, {bad}).error(), "failed to read " + part + ": Invalid checksum");
  }
  Deck utf16 = Deck::basic(1);
  utf16.parts["ppt/slides/slide1.xml"] = std::string("\xFF\xFE<\0", 4);
  EXPECT_EQ(convert(utf16).error(), "failed to read ppt/slides/slide1.xml: stream did not contain valid UTF-8");

  Deck notes = Deck::basic(1);
  notes.parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "notesSlide", "../notesSlides/notesSlide1.xml"}});
  ZipEntryPlan bad_notes{"ppt/notesSlides/notesSlide1.xml", "<p:notes/>"};
  bad_notes.crc_delta = 1;
  EXPECT_EQ(convert(notes, nullptr, {bad_notes}).error(),
            "failed to read ppt/notesSlides/notesSlide1.xml: Invalid checksum");

  // The output folder cannot be made: a file stands where a folder must go.
  std::ofstream(dir_ / "file") << "x";
  std::string blocked = (dir_ / "file" / "out").string();
  EXPECT_EQ(convert_pptx_to_pptd(write_deck(Deck::basic(1).zip()), blocked).error(),
            "I/O error at " + blocked + ": Not a directory");

  // A missing picture part fails after the manifest and pages are written.
  Deck picture = Deck::basic(1);
  picture.parts["ppt/slides/slide1.xml"] =
      "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/>"
      "</a:blipFill></p:bgPr></p:bg></p:cSld></p:sld>";
  picture.parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "image", "/ppt/media/x.gif"}});
  // A background picture's part that is unreadable still fails, and leaves no package.
  fs::remove_all(out());
  ZipEntryPlan bad_picture{"ppt/media/x.gif", "GIF89a"};
  bad_picture.crc_delta = 1;
  EXPECT_EQ(convert(picture, nullptr, {bad_picture}).error(), "failed to read ppt/media/x.gif: Invalid checksum");
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(ConvertDriver, AnEncryptedDeckSaysItIsEncrypted) {
  // A password-protected deck as office suites save it: an OLE compound file whose
  // directory holds the streams "EncryptionInfo" and "EncryptedPackage".
  auto ole = [](std::vector<std::string> streams) {
    std::string file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.resize(512, '\0');
    streams.insert(streams.begin(), "Root Entry");
    for (std::size_t k = 0; k < streams.size(); ++k) {
      std::string entry(128, '\0');
      for (std::size_t i = 0; i < streams[k].size(); ++i) entry[2 * i] = streams[k][i];
      entry[64] = char((streams[k].size() + 1) * 2);
      entry[66] = k == 0 ? 5 : 2;
      file += entry;
    }
    file.resize(4096, '\0');
    return file;
  };
  const std::string encrypted = "invalid OOXML archive: the file is encrypted (password-protected); save it without a "
                                "password to convert it";
  EXPECT_EQ(convert_pptx_to_pptd(write_deck(ole({"EncryptionInfo", "EncryptedPackage"})), out()).error(), encrypted);
  // A compound file of another kind (a binary presentation) is not called encrypted.
  auto legacy = convert_pptx_to_pptd(write_deck(ole({"PowerPoint Document", "Current User"})), out());
  EXPECT_NE(legacy.error(), encrypted);
  EXPECT_EQ(legacy.error().rfind("invalid OOXML archive: not a zip archive", 0), 0u) << legacy.error();
  // A zip archive whose entries are encrypted.
  std::vector<ZipEntryPlan> entries;
  for (const auto& [name, data] : Deck::basic(1).parts) entries.push_back({name, data, true, true});
  EXPECT_EQ(convert_pptx_to_pptd(write_deck(build_zip(entries)), out()).error(),
            "failed to read ppt/presentation.xml: entry is encrypted (password-protected)");
  EXPECT_FALSE(fs::exists(fs::path(out()) / "presentation.pptd"));
}

TEST_F(ConvertDriver, APictureWhosePartIsMissingIsAMissingImage) {
  std::vector<std::string>& lines = captured_log();
  // Writers leave Target="NULL" where a picture was removed; an encrypted entry and
  // one declaring more than any picture can be (a few bytes inflating to a gigabyte)
  // are left out the same way, with a warning saying why, before any byte inflates.
  ZipEntryPlan locked{"ppt/media/locked.png", "\x89PNG\r\n\x1a\n"};
  locked.encrypted = true;
  ZipEntryPlan huge{"ppt/media/huge.svg", "<svg/>"};
  huge.size_delta = std::int64_t(1) << 30;
  const struct {
    std::string target;
    std::vector<ZipEntryPlan> extra;
    std::string warning;
  } cases[] = {
      {"NULL", {}, "missing picture part ppt/slides/NULL: shown as a missing image"},
      {"../media/locked.png", {locked},
       "picture part ppt/media/locked.png left out (entry is encrypted (password-protected)): shown as a missing image"},
      {"../media/huge.svg", {huge},
       "picture part ppt/media/huge.svg left out (picture part is larger than any picture can be (256 MiB)): shown as "
       "a missing image"},
  };
  for (const auto& c : cases) {
    Deck deck = Deck::basic(2);
    deck.parts["ppt/slides/slide1.xml"] =
        "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree><p:pic><p:nvPicPr><p:cNvPr id=\"2\" "
        "name=\"Gone\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm></p:spPr></p:pic></p:spTree></p:cSld></p:sld>";
    deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
        rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "image", c.target}});
    lines.clear();
    fs::remove_all(out());
    ASSERT_TRUE(convert(deck, nullptr, c.extra).ok()) << c.target;
    std::string page = read(fs::path(out()) / "pages/page-1.page");
    EXPECT_NE(page.find("src: media/image-1."), std::string::npos) << page;
    EXPECT_FALSE(fs::exists(fs::path(out()) / "media"));
    EXPECT_TRUE(fs::exists(fs::path(out()) / "pages/page-2.page"));
    EXPECT_EQ(lines, std::vector<std::string>{c.warning});
  }
}

TEST_F(ConvertDriver, DiagramsShowTheirStoredDrawing) {
  // A diagram frame becomes the shapes of the drawing the deck stored of it, placed
  // in the frame; a text with a box of its own becomes a text box of that box; the
  // drawing's pictures come from its own relationships. Without a drawing the
  // diagram stays out, with a warning.
  Deck deck = Deck::basic(2);
  auto frame = [](const std::string& name) {
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"" + name +
           "\"/></p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"1270000\"/><a:ext cx=\"2540000\" "
           "cy=\"1270000\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/"
           "2006/diagram\"><dgm:relIds xmlns:dgm=\"d\" r:dm=\"rId2\"/></a:graphicData></a:graphic></p:graphicFrame>";
  };
  for (const char* k : {"1", "2"}) {
    deck.parts[std::string("ppt/slides/slide") + k + ".xml"] =
        "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" +
        frame(k == std::string("1") ? "Flow" : "Lost") + "</p:spTree></p:cSld></p:sld>";
  }
  deck.parts["ppt/slides/_rels/slide1.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "diagramData", "../diagrams/data1.xml"},
                {"rId7", "diagramDrawing", "../diagrams/drawing1.xml"}});
  deck.parts["ppt/slides/_rels/slide2.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "diagramData", "../diagrams/data2.xml"}});
  deck.parts["ppt/diagrams/data1.xml"] =
      "<dgm:dataModel xmlns:dgm=\"d\"><dgm:extLst><a:ext xmlns:a=\"a\"><dsp:dataModelExt xmlns:dsp=\"s\" "
      "relId=\"rId7\"/></a:ext></dgm:extLst></dgm:dataModel>";
  deck.parts["ppt/diagrams/data2.xml"] = "<dgm:dataModel xmlns:dgm=\"d\"/>";
  auto shape = [](const std::string& box, const std::string& props, const std::string& text,
                  const std::string& text_box) {
    const bool turned = props.find("ellipse") != std::string::npos;
    return "<dsp:sp><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm" +
           std::string(turned ? " rot=\"5400000\"" : "") + ">" + box + "</a:xfrm>" + props + "</dsp:spPr><dsp:style><a:lnRef idx=\"0\"/><a:fillRef idx=\"0\"/><a:effectRef "
           "idx=\"0\"/><a:fontRef idx=\"minor\"><a:srgbClr val=\"FFFFFF\"/></a:fontRef></dsp:style>" +
           (text.empty() ? "" : "<dsp:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"1200\"/><a:t>" + text +
                                    "</a:t></a:r></a:p></dsp:txBody>") +
           "<dsp:txXfrm" + std::string(turned ? " rot=\"-5400000\"" : "") + ">" + text_box + "</dsp:txXfrm></dsp:sp>";
  };
  const std::string left = "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"635000\"/>";
  const std::string right = "<a:off x=\"1270000\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/>";
  deck.parts["ppt/diagrams/drawing1.xml"] =
      "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" xmlns:a=\"a\" "
      "xmlns:r=\"r\"><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/></dsp:nvGrpSpPr><dsp:grpSpPr/>" +
      shape(left, "<a:prstGeom prst=\"roundRect\"/><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>", "One",
            left) +
      shape(right, "<a:prstGeom prst=\"ellipse\"/>", "Two",
            "<a:off x=\"1270000\" y=\"317500\"/><a:ext cx=\"1270000\" cy=\"635000\"/>") +
      shape("<a:off x=\"0\" y=\"635000\"/><a:ext cx=\"635000\" cy=\"635000\"/>",
            "<a:prstGeom prst=\"rect\"/><a:blipFill><a:blip r:embed=\"rId1\"/><a:stretch/></a:blipFill>", "", left) +
      "</dsp:spTree></dsp:drawing>";
  deck.parts["ppt/diagrams/_rels/drawing1.xml.rels"] = rels_xml({{"rId1", "image", "../media/image5.png"}});
  deck.parts["ppt/media/image5.png"] = "\x89PNG\r\n\x1a\n rest";
  std::vector<std::string>& lines = captured_log();
  lines.clear();
  ASSERT_TRUE(convert(deck).ok());
  const std::string page = read(fs::path(out()) / "pages/page-1.page");
  auto element = [&](const std::string& id) {
    const std::size_t at = page.find("  - elementId: " + id + "\n");
    if (at == std::string::npos) return std::string("<none>");
    const std::size_t end = page.find("  - elementId:", at + 5);
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  EXPECT_NE(element("Flow 1-shape").find("bounds: [100, 100, 100, 50]"), std::string::npos) << page;
  EXPECT_NE(element("Flow 1-shape").find("color: \"#00FF00\""), std::string::npos) << page;
  EXPECT_NE(element("Flow 1-text").find("color: $lt1"), std::string::npos) << page;  // the style's, #FFFFFF
  EXPECT_NE(element("Flow 2").find("shapeName: ellipse"), std::string::npos) << page;
  EXPECT_EQ(element("Flow 2").find("Two"), std::string::npos) << page;
  // The text's own box (200, 125, 100, 50) less the default insets.
  EXPECT_NE(element("Flow 2 text").find("bounds: [207.2, 128.6, 85.6, 42.8]"), std::string::npos) << page;
  EXPECT_NE(element("Flow 2 text").find("Two"), std::string::npos) << page;
  // The text's turn adds to its shape's: the quarter turns cancel.
  EXPECT_NE(element("Flow 2").find("rotation: 90"), std::string::npos) << page;
  EXPECT_EQ(element("Flow 2 text").find("rotation"), std::string::npos) << page;
  EXPECT_NE(element("Flow 3").find("src: media/image-1.png"), std::string::npos) << page;
  EXPECT_EQ(read(fs::path(out()) / "media/image-1.png"), deck.parts["ppt/media/image5.png"]);
  EXPECT_EQ(read(fs::path(out()) / "pages/page-2.page"), "pageType: content\nelements: []\n");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "diagram Lost on slide 2 has no stored drawing: left out"), 1)
      << ::testing::PrintToString(lines);
}

TEST(ConvertMediaStore, NumbersAndExtensions) {
  MediaStore store;
  EXPECT_EQ(store.store("ppt/media/image1.jpeg"), "media/image-1.jpg");
  EXPECT_EQ(store.store("ppt/media/image1.jpeg"), "media/image-1.jpg");
  EXPECT_EQ(store.store("ppt/media/image2.JPG"), "media/image-2.jpg");
  EXPECT_EQ(store.store("ppt/media/image3.PNG"), "media/image-3.png");
  EXPECT_EQ(store.store("ppt/media/photo.final.svg"), "media/image-4.svg");
  EXPECT_EQ(store.store("ppt/media.dir/image7"), "media/image-5.png");
  ASSERT_EQ(store.entries().size(), 5u);
  EXPECT_EQ(store.entries()[1].first, "ppt/media/image2.JPG");

  // Mended: the bytes decide when they show a known format.
  std::map<std::string, std::string> bytes{
      {"a.emf", std::string("\x01\0\0\0", 4) + std::string(36, '\0') + " EMF"},
      {"b.png", "GIF89a..."},
      {"c.tiff", std::string("II*\0", 4)},
      {"d.wmf", "\xD7\xCD\xC6\x9A...."},
      {"e.bin", "<?xml version='1.0'?>\n<svg xmlns='x'/>"},
      {"f.emf", "unknown bytes"},
      {"g.png", "%PDF-1.4\n..."},
      {"h.png", "not a picture"},
      {"ppt/media/i.Ole", "\xD0\xCF\x11\xE0"},
      {"ppt/media.x/j", "?"}};
  MediaStore sniffing([&](const std::string& part) { return media_extension_of(part, bytes.at(part)); });
  EXPECT_EQ(sniffing.store("a.emf"), "media/image-1.emf");
  EXPECT_EQ(sniffing.store("b.png"), "media/image-2.gif");
  EXPECT_EQ(sniffing.store("c.tiff"), "media/image-3.tiff");
  EXPECT_EQ(sniffing.store("d.wmf"), "media/image-4.wmf");
  EXPECT_EQ(sniffing.store("e.bin"), "media/image-5.svg");
  // Bytes of no known format never carry an image format's name.
  EXPECT_EQ(sniffing.store("f.emf"), "media/image-6.bin");
  EXPECT_EQ(sniffing.store("g.png"), "media/image-7.pdf");
  EXPECT_EQ(sniffing.store("h.png"), "media/image-8.bin");
  EXPECT_EQ(sniffing.store("ppt/media/i.Ole"), "media/image-9.ole");
  EXPECT_EQ(sniffing.store("ppt/media.x/j"), "media/image-10.bin");
  // Bytes that cannot be read leave the name to decide.
  EXPECT_EQ(media_extension_of("ppt/media/k.jpeg", std::nullopt), "jpg");
}

// A deck converted for drawing hands its pages over as the trees its files read back
// as, and writes only the manifest and media: what a plain conversion writes, read.
TEST(ConvertTrees, PagesHandedOverAreThePagesFilesReadBack) {
  const base::testing::TempDir dir("pptd_convert_trees_");
  for (const fs::path& deck : pptd::testing::corpus_decks()) {
    const fs::path files = dir / (deck.stem().string() + "-files"), held = dir / (deck.stem().string() + "-trees");
    PackageTrees trees;
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), files.string(), nullptr, 2)) << deck;
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), held.string(), nullptr, 2, &trees)) << deck;
    auto manifest = read_yaml_file((files / "presentation.pptd").string());
    ASSERT_TRUE(manifest.ok()) << deck;
    EXPECT_EQ(trees.manifest, *manifest) << deck;
    EXPECT_TRUE(fs::exists(held / "presentation.pptd")) << deck;
    const YamlValue* pages = manifest->find("pages");
    ASSERT_TRUE(pages && pages->items().size() == trees.pages.size()) << deck;
    for (std::size_t k = 0; k < trees.pages.size(); ++k) {
      const std::string member = pages->items()[k].as_string();
      auto page = read_yaml_file((files / member).string());
      ASSERT_TRUE(page.ok() && trees.pages[k]) << deck << " " << member;
      EXPECT_EQ(*trees.pages[k], *page) << deck << " " << member;
      EXPECT_FALSE(fs::exists(held / member)) << deck << " " << member;
    }
  }
}

}  // namespace
}  // namespace pptd::convert
