// Slides converted on several threads give the package, log and failure of
// converting them one after another, whatever the timing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "captured_log.hpp"
#include "deck_builder.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/slide_batch.hpp"
#include "pptd_core/log/log.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;
using testing::Deck;
using testing::rels_xml;
using testing::ZipEntryPlan;

std::string picture(int id, const std::string& rel) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
         "\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rel +
         "\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm>"
         "</p:spPr></p:pic>";
}

std::string text_box(int id) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Box " + std::to_string(id) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"12700\" y=\"12700\"/>"
         "<a:ext cx=\"254000\" cy=\"127000\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr><p:txBody><a:bodyPr/>"
         "<a:p><a:r><a:rPr b=\"1\"/><a:t>Text " + std::to_string(id) + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

std::string part(const char* root, const std::string& tree, const std::string& after = "") {
  return std::string("<p:") + root + " xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" + tree +
         "</p:spTree></p:cSld>" + after + "</p:" + root + ">";
}

// Twelve slides on two layouts of one master, each of the three with a picture
// of its own; pictures shared between slides, a background picture also used
// as a picture later, a picture whose part is missing, a slide with its own
// colour map. The first two slides are the largest, so they finish last; or the
// last two, which are then converted first.
Deck shared_picture_deck(bool largest_last = false) {
  Deck d = Deck::basic(12);
  const std::string png = "\x89PNG\r\n\x1a\n png", jpeg = "\xFF\xD8\xFF\xE0 jpeg", gif = "GIF89a gif";
  d.parts["ppt/slideMasters/slideMaster1.xml"] =
      part("sldMaster", picture(2, "rId2"),
           "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>");
  d.parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = rels_xml({{"rId2", "image", "../media/master.gif"}});
  d.parts["ppt/slideLayouts/slideLayout1.xml"] = part("sldLayout", picture(2, "rId2"));
  d.parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      rels_xml({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}, {"rId2", "image", "../media/one.png"}});
  d.parts["ppt/slideLayouts/slideLayout2.xml"] = part("sldLayout", picture(2, "rId2") + text_box(3));
  d.parts["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] = rels_xml(
      {{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}, {"rId2", "image", "../media/shared.jpeg"}});
  for (const char* name : {"master.gif"}) d.parts[std::string("ppt/media/") + name] = gif;
  d.parts["ppt/media/one.png"] = png;
  d.parts["ppt/media/shared.jpeg"] = jpeg;
  d.parts["ppt/media/bg.png"] = png;
  for (int k = 1; k <= 12; ++k) {
    const std::string n = std::to_string(k);
    std::string tree;
    const bool large = largest_last ? k >= 11 : k <= 2;
    for (int box = 0; box < (large ? 300 : 2); ++box) tree += text_box(10 + box);
    std::vector<std::array<std::string, 3>> rels{
        {"rId1", "slideLayout", k % 3 == 0 ? "../slideLayouts/slideLayout2.xml" : "../slideLayouts/slideLayout1.xml"},
        {"rId2", "image", "../media/own" + n + ".png"},
        {"rId3", "image", k == 5 ? "NULL" : "../media/shared.jpeg"},
        {"rId4", "image", "../media/bg.png"}};
    d.parts["ppt/media/own" + n + ".png"] = png + n;
    tree += picture(2, "rId2");
    if (k % 2 == 1) tree += picture(3, "rId3");
    if (k == 10) tree += picture(4, "rId4");
    std::string before_tree = k == 7 ? "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId4\"/></a:blipFill></p:bgPr></p:bg>" : "";
    std::string after = k == 4 ? "<p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\" tx1=\"lt1\"/></p:clrMapOvr>" : "";
    d.parts["ppt/slides/slide" + n + ".xml"] =
        "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld>" + before_tree + "<p:spTree>" + tree +
        "</p:spTree></p:cSld>" + after + "</p:sld>";
    d.parts["ppt/slides/_rels/slide" + n + ".xml.rels"] = rels_xml(rels);
  }
  return d;
}

using test_log::Capture;

struct Outcome {
  std::string error;
  std::map<std::string, std::string> files;  // path in the package -> bytes
  std::vector<std::string> log;
  std::size_t media = 0, inherited = 0;
};

class ConvertSlideBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    test_log::install();
  }

  Outcome convert(const std::string& zip, std::size_t threads) {
    const fs::path input = dir_ / "deck.pptx", output = dir_ / ("out-" + std::to_string(threads));
    std::ofstream(input, std::ios::binary) << zip;
    fs::remove_all(output);
    Capture::lines().clear();
    ConversionStats stats;
    Outcome o;
    if (auto r = convert_pptx_to_pptd(input.string(), output.string(), &stats, threads); !r.ok()) o.error = r.error();
    o.log = Capture::lines();
    o.media = stats.media;
    o.inherited = stats.inherited_conversions;
    if (fs::exists(output)) {
      for (const auto& e : fs::recursive_directory_iterator(output)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        o.files[fs::relative(e.path(), output).string()] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return o;
  }

  // The one-thread outcome of the shared picture deck, and that threads give the same.
  void expect_threads_change_nothing(const std::string& zip);

  base::testing::TempDir dir_{"pptd_slide_batch_"};
};

TEST_F(ConvertSlideBatch, ManyThreadsGiveTheOneThreadPackageAndLog) {
  for (bool largest_last : {false, true}) {
    SCOPED_TRACE(largest_last ? "largest slides last" : "largest slides first");
    expect_threads_change_nothing(shared_picture_deck(largest_last).zip());
  }
}

void ConvertSlideBatch::expect_threads_change_nothing(const std::string& zip) {
  Outcome one = convert(zip, 1);
  ASSERT_EQ(one.error, "");
  // Numbered in order of first use: master, layout, then the slide's own.
  EXPECT_NE(one.files["pages/page-1.page"].find("src: media/image-1.gif"), std::string::npos);
  EXPECT_NE(one.files["pages/page-1.page"].find("src: media/image-2.png"), std::string::npos);
  EXPECT_NE(one.files["pages/page-3.page"].find("src: media/image-"), std::string::npos);
  EXPECT_EQ(one.files.count("media/image-1.gif"), 1u);
  EXPECT_EQ(one.inherited, 5u);  // the master and two layouts, and again under slide 4's colour map
  EXPECT_EQ(one.media, 17u);
  if (!one.log.empty()) {
    EXPECT_EQ(one.log, std::vector<std::string>{"warning missing picture part ppt/slides/NULL: shown as a missing image"});
  }
  for (std::size_t threads : {2u, 5u, 8u, 8u, 8u}) {
    Outcome many = convert(zip, threads);
    EXPECT_EQ(many.error, "");
    EXPECT_EQ(many.log, one.log) << threads;
    EXPECT_EQ(many.media, one.media) << threads;
    EXPECT_EQ(many.inherited, one.inherited) << threads;
    ASSERT_EQ(many.files.size(), one.files.size()) << threads;
    for (const auto& [path, bytes] : one.files) EXPECT_EQ(many.files[path], bytes) << threads << " " << path;
  }
}

TEST_F(ConvertSlideBatch, TheFirstFailingSlideInOrderIsTheFailure) {
  // Slide 2 fails late, after its many shapes, on its notes; slide 9 fails at
  // once (its part is gone), so on threads it fails first.
  Deck deck = shared_picture_deck();
  deck.parts["ppt/slides/_rels/slide2.xml.rels"] =
      rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId5", "notesSlide", "../notesSlides/notesSlide2.xml"}});
  deck.parts.erase("ppt/slides/slide9.xml");
  ZipEntryPlan bad_notes{"ppt/notesSlides/notesSlide2.xml", "<p:notes xmlns:p=\"p\"/>"};
  bad_notes.crc_delta = 1;
  const std::string zip = deck.zip({bad_notes});
  for (std::size_t threads : {1u, 8u, 8u, 8u}) {
    const Outcome o = convert(zip, threads);
    EXPECT_EQ(o.error, "failed to read ppt/notesSlides/notesSlide2.xml: Invalid checksum") << threads;
    EXPECT_TRUE(o.files.empty()) << threads;
    EXPECT_TRUE(o.log.empty()) << threads;
  }
}

TEST(ConvertMediaStore, PendingPathsSettleToTheNumberedOnes) {
  MediaStore numbered, pending = MediaStore::pending();
  numbered.store("ppt/media/a.png");
  const std::string stand_in = pending.store("ppt/media/b.jpeg");
  EXPECT_EQ(pending.store("ppt/media/a.png"), pending.store("ppt/media/a.png"));
  ASSERT_EQ(pending.entries().size(), 2u);
  for (const auto& [part, path] : pending.entries()) numbered.store(part);

  YamlValue fill = YamlValue::mapping();
  fill.set("src", YamlValue::string(stand_in));
  YamlValue page = YamlValue::mapping();
  page.set("fill", std::move(fill));
  page.set("src", YamlValue::string(pending.store("ppt/media/a.png")));
  page.set("alt", YamlValue::string(stand_in));  // only "src" holds paths
  YamlValue kept = YamlValue::mapping();
  kept.set("src", YamlValue::string("media/own.png"));
  page.set("items", YamlValue::sequence({YamlValue::tagged("!x", kept)}));
  settle_sources(page, numbered);
  EXPECT_EQ(page.find("fill")->find("src")->as_string(), "media/image-2.jpg");
  EXPECT_EQ(page.find("src")->as_string(), "media/image-1.png");
  EXPECT_EQ(page.find("alt")->as_string(), stand_in);
  EXPECT_EQ(page.find("items")->items()[0].untagged().find("src")->as_string(), "media/own.png");
}

TEST(ConvertSlideThreads, OnePerUsableCoreAtMostEight) {
  EXPECT_EQ(conversion_threads(1), 1u);
  EXPECT_EQ(conversion_threads(0), 1u);
  EXPECT_GE(conversion_threads(100), 1u);
  EXPECT_LE(conversion_threads(100), 8u);
  EXPECT_LE(conversion_threads(3), 3u);
}

}  // namespace
}  // namespace pptd::convert
