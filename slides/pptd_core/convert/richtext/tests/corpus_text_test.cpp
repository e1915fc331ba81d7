// Every text body of the real decks converts to markup that reads as
// well-formed XML once wrapped, which is what the renderer's reader needs to
// keep the rich text instead of falling back to plain text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pptd_core/convert/richtext/placeholders.hpp"
#include "pptd_core/convert/richtext/tables.hpp"
#include "pptd_core/convert/table_styles.hpp"
#include "pptd_core/convert/tests/corpus_decks.hpp"
#include "pptd_core/convert/tests/rendered_cells.hpp"
#include "pptd_core/convert/text_styles.hpp"
#include "pptd_core/convert/richtext/text_element.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/convert/zip_archive.hpp"

namespace pptd::convert::richtext {
namespace {

namespace fs = std::filesystem;

void owners_of_text(const XmlNode& node, std::vector<const XmlNode*>& out) {
  for (const XmlNode& child : node.children) {
    if (local_name(child.name) == "txBody") out.push_back(&node);
    else owners_of_text(child, out);
  }
}

TEST(PptdRichtextCorpus, EveryTextBodyGivesWellFormedMarkup) {
  std::size_t bodies = 0, math = 0, lists = 0, decks_seen = 0;
  for (const std::string path : pptd::testing::corpus_decks()) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto archive = ZipArchive::open(bytes.str());
    ASSERT_TRUE(archive.ok()) << path;
    ++decks_seen;
    ThemeColors colors;
    ThemeFonts fonts;
    if (auto theme = archive->read("ppt/theme/theme1.xml"); theme.status == ZipArchive::Status::Ok) {
      colors = read_color_scheme(theme.bytes);
      auto root = parse_xml_part(theme.bytes);
      if (root) fonts = read_font_scheme(&*root);
    }
    for (const std::string& name : archive->names()) {
      if (name.rfind("ppt/slides/slide", 0) != 0 && name.rfind("ppt/slideLayouts/slideLayout", 0) != 0 &&
          name.rfind("ppt/slideMasters/slideMaster", 0) != 0)
        continue;
      if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
      auto part = archive->read(name);
      ASSERT_EQ(part.status, ZipArchive::Status::Ok) << name;
      auto root = parse_xml_part(part.bytes);
      ASSERT_TRUE(root) << path << " " << name;
      std::vector<const XmlNode*> owners;
      owners_of_text(*root, owners);
      for (const XmlNode* owner : owners) {
        TextInheritance inheritance;
        inheritance.theme_fonts = fonts;
        if (const XmlNode* ph = find_descendant(*owner, "ph")) {
          if (auto type = node_attr(*ph, "type")) inheritance.placeholder_type = std::string(*type);
        }
        const XmlNode* body = find_child(*owner, "txBody");
        std::vector<const XmlNode*> paragraphs;
        for (const XmlNode& c : body->children) paragraphs.push_back(&c);
        LinkTargets links;
        TextElementInput input{"t", {0, 0, 1, 1}, *owner, paragraphs, links, colors, inheritance,
                               inheritance.placeholder_type.has_value(), 3, std::nullopt};
        YamlValue element = build_text_element(input);
        const std::string& markup = element.find("content")->find("text")->as_string();
        ++bodies;
        if (markup.find("\\(") != std::string::npos) ++math;
        if (markup.find("<li") != std::string::npos) ++lists;
        EXPECT_TRUE(parse_xml_part("<body>" + markup + "</body>")) << path << " " << name << "\n" << markup;
      }
    }
  }
  ASSERT_GE(decks_seen, 4u);
  EXPECT_GT(bodies, 100u);
  EXPECT_GT(lists, 0u);
  EXPECT_GT(math, 0u);
  std::printf("decks %zu, text bodies %zu, with math %zu, with lists %zu\n", decks_seen, bodies, math, lists);
}

// Every corpus table converts, and after its shared formatting moves into
// table styles, the renderer's reading (cell key, else what the renderer's
// table-style rules give) gives every cell back exactly its own values.
TEST(PptdRichtextCorpus, TablesRoundTripThroughTheirStyles) {
  std::vector<YamlValue> tables;
  for (const std::string path : pptd::testing::corpus_decks()) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto archive = ZipArchive::open(bytes.str());
    ASSERT_TRUE(archive.ok()) << path;
    ThemeColors colors;
    if (auto theme = archive->read("ppt/theme/theme1.xml"); theme.status == ZipArchive::Status::Ok)
      colors = read_color_scheme(theme.bytes);
    for (const std::string& name : archive->names()) {
      if (name.rfind("ppt/slides/slide", 0) != 0 || name.substr(name.size() - 4) != ".xml") continue;
      auto root = parse_xml_part(archive->read(name).bytes);
      ASSERT_TRUE(root);
      for (const XmlNode* frame : find_descendants(*root, "graphicFrame"))
        if (auto t = convert_table(*frame, {0, 0, 100, 100}, LinkTargets{}, colors)) tables.push_back(std::move(*t));
    }
  }
  std::vector<YamlValue> before = tables;
  std::vector<std::vector<YamlValue>*> pages = {&tables};
  auto styles = collect_table_styles(pages);
  std::size_t cells = 0;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    auto seen = cells_as_rendered(tables[t], styles);
    const auto& rows = tables[t].find("rows")->items();
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].items().size(); ++c) {
        const YamlValue& got = seen[r][c];
        const YamlValue& want = before[t].find("rows")->items()[r].items()[c];
        EXPECT_EQ(got.pairs().size(), want.pairs().size()) << t << " " << r << "," << c;
        for (const YamlPair& p : want.pairs()) {
          const YamlValue* v = got.find(p.key.as_string());
          EXPECT_TRUE(v && *v == p.value) << t << " " << r << "," << c << " " << p.key.as_string();
        }
        ++cells;
      }
  }
  std::printf("tables %zu, cells %zu, table styles %zu\n", tables.size(), cells, styles.size());
  EXPECT_GT(tables.size(), 0u);
}

}  // namespace
}  // namespace pptd::convert::richtext
