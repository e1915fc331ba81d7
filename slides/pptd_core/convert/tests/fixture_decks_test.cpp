// The decks of fixtures/make_decks.py, converted: slides take their master's
// theme, tables their named style, shapes their insets, inherited boxes and fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "captured_log.hpp"
#include "pptd_core/check/checker.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/table_layout.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

class ConvertFixtureDecks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/fixtures/make_decks.py '" + dir_.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // Converts the deck, checks the package and reads its manifest and pages.
  void convert(const std::string& deck) {
    fs::path out = dir_ / (deck + ".out");
    auto r = convert_pptx_to_pptd((dir_ / deck).string(), out.string());
    ASSERT_TRUE(r.ok()) << r.error();
    CheckOptions options;
    options.input = out.string();
    auto report = check_pptd_dir(out.string(), options);
    ASSERT_TRUE(report.ok());
    for (const CheckIssue& issue : report->issues) EXPECT_NE(issue.severity, Severity::Error) << issue.message;
    auto manifest = parse_yaml(read(out / "presentation.pptd"));
    ASSERT_TRUE(manifest.ok());
    manifest_ = *manifest;
    pages_.clear();
    for (int k = 1; fs::exists(out / ("pages/page-" + std::to_string(k) + ".page")); ++k) {
      auto page = parse_yaml(read(out / ("pages/page-" + std::to_string(k) + ".page")));
      ASSERT_TRUE(page.ok());
      pages_.push_back(*page);
    }
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The page's element of that id, else null.
  const YamlValue& element(std::size_t page, std::string_view id) const {
    static const YamlValue kNone;
    if (page < 1 || page > pages_.size()) return kNone;
    if (const auto* els = yaml_get_seq(pages_[page - 1], "elements")) {
      for (const YamlValue& e : *els)
        if (const std::string* s = yaml_get_str(e, "elementId"); s && *s == id) return e;
    }
    return kNone;
  }

  // A text at a dotted path below a value ("content.color"), "" when missing.
  static std::string at(const YamlValue& v, std::string_view dotted) {
    const YamlValue* cur = &v;
    while (cur && !dotted.empty()) {
      std::size_t dot = dotted.find('.');
      std::string key(dotted.substr(0, dot));
      cur = yaml_lookup(*cur, key);
      dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    if (!cur) return "";
    if (cur->untagged().is_bool()) return cur->untagged().as_bool() ? "true" : "false";
    if (!cur->untagged().is_string()) return "";
    return cur->untagged().as_string();
  }

  // A table cell's key as the renderer reads it: the cell's own, else its table style's.
  std::string cell_key(std::size_t page, std::string_view table, std::size_t row, std::size_t col,
                       std::string_view dotted) const {
    const YamlValue& t = element(page, table);
    const YamlValue* theme = yaml_lookup(manifest_, "theme");
    auto prepared = render::prepare_table(t, 100, 100, render::find_table_style(t, theme));
    if (!prepared) return "no table";
    for (std::size_t k = 0; k < prepared->cells.size(); ++k) {
      const render::TableCell& cell = prepared->cells[k];
      if (cell.row != row || cell.column != col) continue;
      std::string own = at(*prepared->cell_mappings[cell.index], dotted);
      if (!own.empty() || !prepared->cell_styles[k]) return own;
      return at(*prepared->cell_styles[k], dotted);
    }
    return "no cell";
  }

  base::testing::TempDir dir_;
  YamlValue manifest_;
  std::vector<YamlValue> pages_;
};

TEST_F(ConvertFixtureDecks, EachSlideTakesItsOwnMastersTheme) {
  convert("themes.pptx");
  ASSERT_EQ(pages_.size(), 2u);
  // The manifest holds the first master's colours.
  EXPECT_EQ(at(manifest_, "theme.colors.accent1"), "#4472C4");
  EXPECT_EQ(at(manifest_, "theme.colors.dk1"), "#000000");
  EXPECT_EQ(at(element(1, "Title 1"), "content.fontFamily"), "Calibri Light");
  EXPECT_EQ(at(element(1, "Title 1"), "content.color"), "$dk1");
  // The second master's slide: its theme's fonts and colours, written out where
  // the manifest's theme has no name for them.
  EXPECT_EQ(at(element(2, "Title 1"), "content.fontFamily"), "Tinos");
  EXPECT_EQ(at(element(2, "Content Placeholder 2"), "content.fontFamily"), "Cousine");
  EXPECT_EQ(at(element(2, "Title 1"), "content.color"), "#1E5631");
  EXPECT_EQ(at(element(2, "Accent box"), "fill.color"), "#A4DE02");
}

TEST_F(ConvertFixtureDecks, TheFirstSlideMastersThemeIsTheManifests) {
  // theme1 belongs to the notes master; the slides' master uses theme2.
  convert("notes-first-theme.pptx");
  ASSERT_EQ(pages_.size(), 1u);
  EXPECT_EQ(at(manifest_, "theme.colors.dk1"), "#1E5631");
  EXPECT_EQ(at(element(1, "Content Placeholder 2"), "content.color"), "$dk1");
  EXPECT_EQ(at(element(1, "Content Placeholder 2"), "content.fontFamily"), "Cousine");
}

TEST_F(ConvertFixtureDecks, TablesTakeTheStyleTheyNameByItsId) {
  std::vector<std::string>& log = testing::captured_log();
  log.clear();
  convert("table-styles.pptx");
  ASSERT_EQ(pages_.size(), 2u);
  // The deck's own style: white bold header on navy, banded rows, and the cell
  // with a fill of its own keeps it.
  EXPECT_EQ(cell_key(1, "Deck style", 0, 0, "fill.color"), "#1F3864");
  EXPECT_EQ(cell_key(1, "Deck style", 0, 0, "color"), "$lt1");
  EXPECT_EQ(cell_key(1, "Deck style", 0, 0, "bold"), "true");
  EXPECT_EQ(cell_key(1, "Deck style", 1, 0, "fill.color"), "#CFD5EA");
  EXPECT_EQ(cell_key(1, "Deck style", 2, 0, "fill.color"), "#E9EBF5");
  EXPECT_EQ(cell_key(1, "Deck style", 1, 1, "fill.color"), "$accent4");
  EXPECT_EQ(cell_key(1, "Deck style", 1, 1, "color"), "$dk1");
  // A standard style the deck does not define: the header and first column in the
  // accent colour with light bold text.
  EXPECT_EQ(cell_key(1, "Standard style", 0, 1, "fill.color"), "$accent1");
  EXPECT_EQ(cell_key(1, "Standard style", 0, 1, "color"), "$lt1");
  EXPECT_EQ(cell_key(1, "Standard style", 2, 0, "fill.color"), "$accent1");
  EXPECT_EQ(cell_key(1, "Standard style", 2, 0, "bold"), "true");
  EXPECT_EQ(cell_key(1, "Standard style", 1, 1, "fill.color"), "#CFD5EA");
  // Standard styles no deck defines: an accent variant, a plain light one (its
  // lines in the text colour) and one of a family no deck holds.
  EXPECT_EQ(cell_key(2, "Accent 3", 0, 0, "fill.color"), "$accent3");
  EXPECT_EQ(cell_key(2, "Accent 3", 1, 0, "fill.color"), "#E1E1E1");
  EXPECT_EQ(cell_key(2, "Light plain", 0, 0, "fill.color"), "$dk1");
  EXPECT_EQ(cell_key(2, "Light plain", 0, 0, "color"), "$lt1");
  EXPECT_EQ(cell_key(2, "Medium 4", 0, 0, "bold"), "true");
  EXPECT_EQ(cell_key(2, "Medium 4", 1, 0, "fill.color"), "#F8D7CD");
  // Styles it cannot apply are told once each.
  EXPECT_EQ(cell_key(2, "Unknown", 0, 0, "fill.color"), "");
  EXPECT_EQ(cell_key(2, "Not carried", 0, 0, "fill.color"), "");
  for (std::string_view told : {"table style {0BADC0DE-0000-4000-8000-000000000000} is neither",
                                "table style {E8034E78-7F5D-4C2E-B375-FC64B27BC917} (Dark Style 1) is not"})
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& m) { return m.find(told) == 0; }), 1)
        << told;
}

TEST_F(ConvertFixtureDecks, ShapesKeepInsetsInheritedBoxesAndPictureFills) {
  convert("shapes.pptx");
  ASSERT_EQ(pages_.size(), 5u);
  // A rounded box split into shape and text: the text keeps the box's insets
  // (72 left, 36 top, 7.2 right, 0 bottom of a 360 x 72 box at 36, 108).
  EXPECT_EQ(at(element(1, "Pill-shape"), "shapeName"), "roundRect");
  const YamlValue* text_box = yaml_lookup(element(1, "Pill-text"), "bounds");
  ASSERT_TRUE(text_box && text_box->is_sequence());
  std::vector<double> box;
  for (const YamlValue& v : text_box->items()) box.push_back(v.as_number().as_f64());
  EXPECT_EQ(box, (std::vector<double>{108, 144, 280.8, 36}));
  // The layout's own page-number box, named like its slide-number placeholder, shows;
  // the placeholder itself does not.
  std::size_t named = 0;
  for (const YamlValue& e : *yaml_get_seq(pages_[1], "elements"))
    if (at(e, "elementId").rfind("Slide Number Placeholder 5", 0) == 0) ++named;
  EXPECT_EQ(named, 1u);
  EXPECT_EQ(at(element(2, "Slide Number Placeholder 5"), "content.text"), "<p>Page 7</p>");
  // A placeholder placed by its layout keeps the picture the slide filled it with,
  // with text and without, in the layout's geometry.
  for (std::size_t page : {3u, 5u}) {
    EXPECT_EQ(at(element(page, "Picture Placeholder 2-shape"), "fill.type"), "image") << page;
    EXPECT_EQ(at(element(page, "Picture Placeholder 2-shape"), "shapeName"), "ellipse") << page;
  }
  EXPECT_EQ(at(element(3, "Picture Placeholder 2-text"), "content.text"), "<p>Caption</p>");
}

}  // namespace
}  // namespace pptd::convert
