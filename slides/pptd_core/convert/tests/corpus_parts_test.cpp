// Every XML part of every real deck parses, and our tree holds as many
// elements as python's xml.etree finds in the same bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"
#include "pptd_core/convert/shapes/shape_support.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/document/file_text.hpp"
#include "corpus_decks.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

std::size_t count(const XmlNode& n) {
  std::size_t c = 1;
  for (const XmlNode& child : n.children) c += count(child);
  return c;
}

TEST(ConvertCorpusParts, EveryPartParsesWithTheSameElementCount) {
  const std::vector<fs::path> all = pptd::testing::corpus_decks();
  ASSERT_GE(all.size(), 4u);
  std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/xml_counts.py";
  for (const fs::path& d : all) cmd += " '" + d.string() + "'";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  ASSERT_EQ(::pclose(pipe), 0);

  std::map<std::string, ZipArchive> archives;
  std::istringstream lines(text);
  std::string line;
  std::size_t parts = 0;
  while (std::getline(lines, line)) {
    std::size_t t1 = line.find('\t'), t2 = line.rfind('\t');
    std::string deck = line.substr(0, t1), part = line.substr(t1 + 1, t2 - t1 - 1), want = line.substr(t2 + 1);
    if (!archives.count(deck)) {
      auto bytes = read_file_bytes(deck);
      ASSERT_TRUE(bytes.ok());
      auto z = ZipArchive::open(std::move(*bytes));
      ASSERT_TRUE(z.ok()) << deck << ": " << z.error();
      archives.emplace(deck, std::move(*z));
    }
    ZipArchive::Read r = archives.at(deck).read(part);
    ASSERT_EQ(r.status, ZipArchive::Status::Ok) << deck << " " << part << " " << r.error;
    auto tree = parse_xml_part(r.bytes);
    ASSERT_TRUE(tree) << deck << " " << part;
    EXPECT_EQ(std::to_string(count(*tree)), want) << deck << " " << part;
    ++parts;
  }
  EXPECT_GT(parts, 100u);
}

// The one-parse rewrite of every real part equals the text rewrite read again,
// and the shape scan reads the same from the tree as from that text.
TEST(ConvertCorpusParts, TreeRewriteMatchesTextRewrite) {
  ThemeColors theme{{"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"lt1", "#FFFFFF"}, {"dk1", "#000000"},
                    {"lt2", "#EEECE1"}, {"dk2", "#1F497D"}};
  ColorMap map{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}, {"accent1", "accent2"}};
  std::size_t parts = 0;
  for (const std::string deck : pptd::testing::corpus_decks()) {
    auto bytes = read_file_bytes(deck);
    ASSERT_TRUE(bytes.ok());
    auto z = ZipArchive::open(std::move(*bytes));
    ASSERT_TRUE(z.ok()) << deck;
    for (const std::string& name : z->names()) {
      if (!name.ends_with(".xml")) continue;
      ZipArchive::Read r = z->read(name);
      ASSERT_EQ(r.status, ZipArchive::Status::Ok) << deck << " " << name;
      std::string text = normalize_and_resolve_part(r.bytes, map, theme);
      RewrittenPart got = rewrite_part(r.bytes, map, theme);
      EXPECT_EQ(got.text ? *got.text : write_xml_element(*got.tree), text) << deck << " " << name;
      EXPECT_TRUE(got.tree == parse_xml_part(text)) << deck << " " << name;
      if (got.tree && !got.text) {
        GroupTransformTable groups = build_group_transforms(*got.tree);
        EXPECT_TRUE(scan_shapes(*got.tree, theme, groups) == scan_shapes(text, theme, groups, *got.tree))
            << deck << " " << name;
      }
      ++parts;
    }
  }
  EXPECT_GT(parts, 100u);
}

}  // namespace
}  // namespace pptd::convert
