// A deck written by a real producer (pptxgenjs, run at test time): bullets,
// numbering, links, scripts, spacing, highlight, and a table with spans and
// alternating fills.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "pptd_core/convert/richtext/tables.hpp"
#include "pptd_core/convert/table_styles.hpp"
#include "pptd_core/convert/text_styles.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert::richtext {
namespace {

namespace fs = std::filesystem;

class PptdRichtextGeneratedDeck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(fs::path(VEXA_SOURCE_DIR) / "node_modules/pptxgenjs")) return;
    const base::testing::TempDir dir("richtext-deck-");
    const fs::path path = dir / "deck.pptx";
    std::string cmd = "node '" + std::string(VEXA_TEST_DIR) + "/make_deck.js' '" + path.string() + "' '" +
                      VEXA_SOURCE_DIR + "'";
    if (std::system(cmd.c_str()) != 0) return;
    // Office math goes in by a zip rewrite: the generator cannot write it.
    cmd = std::string(PYTHON3) + " '" + VEXA_TEST_DIR + "/inject_math.py' '" + path.string() + "' '" + path.string() + ".m'";
    if (std::system(cmd.c_str()) != 0) return;
    fs::rename(path.string() + ".m", path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto archive = ZipArchive::open(bytes.str());
    if (archive.ok()) archive_.emplace(std::move(*archive));
  }
  void SetUp() override {
    if (!fs::exists(fs::path(VEXA_SOURCE_DIR) / "node_modules/pptxgenjs")) GTEST_SKIP() << "npm ci has not run";
    ASSERT_TRUE(archive_) << "pptxgenjs did not write the deck";
  }
  XmlNode part(const std::string& name) {
    auto r = archive_->read(name);
    EXPECT_EQ(r.status, ZipArchive::Status::Ok) << name;
    auto node = parse_xml_part(r.bytes);
    EXPECT_TRUE(node) << name;
    return node ? *node : XmlNode{};
  }
  LinkTargets links(const std::string& rels) {
    LinkTargets out;
    XmlNode root = part(rels);
    for (const XmlNode* r : find_descendants(root, "Relationship"))
      out[std::string(node_attr(*r, "Id").value_or(""))] = std::string(node_attr(*r, "Target").value_or(""));
    return out;
  }
  static inline std::optional<ZipArchive> archive_;
  ThemeColors colors_ = {{"dk1", "#000000"}, {"lt1", "#FFFFFF"}};
};

TEST_F(PptdRichtextGeneratedDeck, TextBodyMarkup) {
  XmlNode slide = part("ppt/slides/slide1.xml");
  LinkTargets targets = links("ppt/slides/_rels/slide1.xml.rels");
  const XmlNode* shape = find_descendant(slide, "sp");
  ASSERT_TRUE(shape);
  const XmlNode* body = find_child(*shape, "txBody");
  std::vector<const XmlNode*> paragraphs;
  for (const XmlNode& c : body->children) paragraphs.push_back(&c);
  TextInheritance inheritance;
  TextElementInput in{"Text 0", {36, 36, 432, 216}, *shape, paragraphs, targets, colors_, inheritance, false, 1,
                      std::nullopt};
  YamlValue element = build_text_element(in);
  const YamlValue& content = *element.find("content");
  // The formula run has no size, so the size is not shared and every span carries it.
  EXPECT_EQ(content.find("text")->as_string(),
            "<ul><li style=\"margin-left: 27px; list-style-type: '\u2013 ';\"><span style=\"font-size: 18px;\">Dash item</span>"
            "<ol><li style=\"margin-left: 54px; list-style-type: '1. ';\"><span style=\"font-size: 18px;\">Nested numbered</span>"
            "<span style=\"font-size: 18px;\"><a href=\"https://example.com/?a=1&amp;b=2\"><u>Plain link</u></a></span>"
            "</li></ol></li></ul>"
            "<p style=\"margin-left: 0px;\"><span style=\"font-size: 18px;\">E=mc</span><span style=\"font-size: 18px;\"><sup>2</sup></span></p>"
            "<p style=\"margin-left: 0px;\"><span style=\"background-color: #FFFF00; font-size: 18px; letter-spacing: 4px;\">Spaced</span></p>"
            "<p>\\(\\frac{a&lt;b}{2}+\\sum_{i=1}^{n}{x^{2}}\\)</p>");
  EXPECT_EQ(content.find("fontSize"), nullptr);
  EXPECT_EQ(content.find("color"), nullptr);  // black is left to the default
  EXPECT_TRUE(content.find("wrap")->as_bool());
  EXPECT_EQ(content.find("align")->items()[1].as_string(), "middle");
}

TEST_F(PptdRichtextGeneratedDeck, TableWithSpansAndBands) {
  XmlNode slide = part("ppt/slides/slide2.xml");
  const XmlNode* frame = find_descendant(slide, "graphicFrame");
  ASSERT_TRUE(frame);
  auto table = convert_table(*frame, {36, 36, 432, 100}, LinkTargets{}, colors_);
  ASSERT_TRUE(table);
  const auto& rows = table->find("rows")->items();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].items().size(), 2u);  // the spanned-over header cell is a continuation
  EXPECT_EQ(rows[0].items()[0].find("colSpan")->as_number().as_f64(), 2);
  EXPECT_EQ(rows[1].items()[0].find("rowSpan")->as_number().as_f64(), 2);
  EXPECT_EQ(rows[2].items().size(), 2u);
  EXPECT_EQ(table->find("columnWidths")->items().size(), 3u);
  std::vector<YamlValue> page = {*table};
  std::vector<std::vector<YamlValue>*> pages = {&page};
  // Spans keep the table out of style extraction.
  EXPECT_TRUE(collect_table_styles(pages).empty());
  EXPECT_EQ(style_signature(rows[3].items()[0]),
            R"({"text":"<p style=\"margin-left: 0px;\">r3a</p>","color":"#333333","fontSize":12,"align":["left","top"],)"
            R"("fill":{"type":"solid","color":"#EEEEEE"},"border":{"style":"solid","width":1,"color":"#999999"}})");
}

}  // namespace
}  // namespace pptd::convert::richtext
