#include "pptd_core/render/table_layout.hpp"

#include <gtest/gtest.h>

#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd::render {
namespace {

YamlValue yaml(const char* text) {
  auto r = parse_yaml(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : YamlValue();
}

TEST(PptdTableLayout, Edges) {
  struct Case {
    const char* element;
    std::vector<float> columns;
    std::vector<float> rows;
  } cases[] = {
      {"{rows: [[{text: A}, {text: B}], [{text: C}, {text: D}]], columnWidths: [0.5, 0.5]}", {0, 200, 400}, {0, 50, 100}},
      {"{rows: [[{}], [{}], [{}]], columnWidths: [0.25, x], rowHeights: [2, 1, 1]}", {0, 100, 300}, {0, 50, 75, 100}},
      {"{rows: [[{}], [{}]], columnWidths: [0.7, 0.7], rowHeights: [1, -3]}", {0, 280, 560}, {0, 200.0f / 3, 100}},
      {"{rows: [[{}], [{}]], columnWidths: [x], rowHeights: [3]}", {0, 400}, {0, 50, 100}},
  };
  for (const Case& c : cases) {
    YamlValue el = yaml(c.element);
    auto t = prepare_table(el, 400, 100, nullptr);
    ASSERT_TRUE(t) << c.element;
    EXPECT_EQ(t->column_edges, c.columns) << c.element;
    ASSERT_EQ(t->row_edges.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_FLOAT_EQ(t->row_edges[i], c.rows[i]) << c.element;
  }
  EXPECT_FALSE(prepare_table(yaml("{rows: [], columnWidths: [1]}"), 400, 100, nullptr));
  EXPECT_FALSE(prepare_table(yaml("{rows: [[{}]]}"), 400, 100, nullptr));
}

TEST(PptdTableLayout, PlacementAndSpans) {
  YamlValue el = yaml(
      "{rows: [[{colSpan: 2, rowSpan: 2}, {}], [{}], [text, {}, {colSpan: 9, rowSpan: 9}, {}]],"
      " columnWidths: [0.3, 0.3, 0.4]}");
  auto t = prepare_table(el, 300, 90, nullptr);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->cells.size(), 5u);
  EXPECT_EQ(t->cells[1].column, 2u);  // next to the 2x2 span
  EXPECT_EQ(t->cells[2].row, 1u);
  EXPECT_EQ(t->cells[2].column, 2u);  // second row's first item skips the covered slots
  EXPECT_EQ(t->cells[3].column, 1u);  // a string item leaves its slot free
  EXPECT_EQ(t->cells[4].column, 2u);
  EXPECT_EQ(t->cells[4].col_span, 9u);  // kept as given, clamped where used
  EXPECT_FLOAT_EQ(t->cell_right(t->cells[4]), 300);
  EXPECT_FLOAT_EQ(t->cell_bottom(t->cells[4]), 90);
  using K = GridSlot::Kind;
  EXPECT_EQ(t->grid[0][0], (GridSlot{K::origin, 0}));
  EXPECT_EQ(t->grid[1][1], (GridSlot{K::covered, 0}));
  EXPECT_EQ(t->grid[2][0].kind, K::free);
  // One column: only the first cell of each row is placed.
  auto narrow = prepare_table(yaml("{rows: [[{}, {}, {}]], columnWidths: [0.3]}"), 100, 10, nullptr);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->cells.size(), 1u);
}

std::string style_value(const PreparedTable& t, std::size_t cell, const char* key) {
  if (!t.cell_styles[cell]) return "<none>";
  const std::string* s = yaml_get_str(*t.cell_styles[cell], key);
  return s ? *s : "<absent>";
}

TEST(PptdTableLayout, BandRuleAndStylePrecedence) {
  const char* rows = "rows: [[{}, {}], [{}, {}], [{}, {}], [{}, {}]], columnWidths: [0.5, 0.5]";
  YamlValue with_first = yaml((std::string("{") + rows +
                               ", style: {cellStyle: {fill: c, band: c}, bodyStyles: [{band: S0}, {band: S1}],"
                               " firstRowStyle: {fill: row, band: row}, firstColumnStyle: {fill: col}}}")
                                  .c_str());
  auto t = prepare_table(with_first, 100, 100, find_table_style(with_first, nullptr));
  ASSERT_TRUE(t);
  EXPECT_EQ(style_value(*t, 0, "band"), "row");
  EXPECT_EQ(style_value(*t, 2, "band"), "S0");
  EXPECT_EQ(style_value(*t, 4, "band"), "S1");
  EXPECT_EQ(style_value(*t, 6, "band"), "S0");
  EXPECT_EQ(t->cell_styles[2], t->cell_styles[6]);  // cells of one band and edges share their style
  EXPECT_NE(t->cell_styles[2], t->cell_styles[3]);
  EXPECT_EQ(style_value(*t, 0, "fill"), "row");  // the row style wins by default
  EXPECT_EQ(style_value(*t, 3, "fill"), "c");
  EXPECT_EQ(t->cell_styles[0]->pairs().front().key.as_string(), "fill");  // replaced keys keep their place

  YamlValue theme = yaml(
      "{tableStyles: {Banded: {bodyStyles: [{band: S0}, {band: S1}], rowOverColumn: false,"
      " lastColumnStyle: {fill: lastcol}, lastRowStyle: {fill: lastrow}}}}");
  YamlValue named = yaml((std::string("{") + rows + ", style: $Banded}").c_str());
  const YamlValue* style = find_table_style(named, &theme);
  ASSERT_NE(style, nullptr);
  t = prepare_table(named, 100, 100, style);
  ASSERT_TRUE(t);
  EXPECT_EQ(style_value(*t, 0, "band"), "<none>");  // row 0 never takes a band
  EXPECT_EQ(style_value(*t, 2, "band"), "S1");
  EXPECT_EQ(style_value(*t, 4, "band"), "S0");
  EXPECT_EQ(style_value(*t, 6, "band"), "S1");
  EXPECT_EQ(style_value(*t, 7, "fill"), "lastcol");  // rowOverColumn false: the column style wins
  // A copy holds its cells' styles after the table it was made from is gone.
  std::optional<PreparedTable> copy = *t;
  t.reset();
  EXPECT_EQ(style_value(*copy, 7, "fill"), "lastcol");
  EXPECT_EQ(style_value(*copy, 2, "band"), "S1");
  EXPECT_EQ(find_table_style(yaml("{style: Missing}"), &theme), nullptr);
  EXPECT_EQ(find_table_style(named, nullptr), nullptr);
}

// The demo's table names its theme style; keys the table style does not define (a bare
// `border` beside `cellStyle`) would leave the default black grid.
TEST(PptdTableLayout, TheSampleTableTakesItsThemeBorder) {
  const std::string dir = std::string(VEXA_SOURCE_DIR) + "/testdata/pptd/sample/";
  auto manifest = read_file_bytes(dir + "presentation.pptd");
  auto page = read_file_bytes(dir + "pages/page-2.page");
  ASSERT_TRUE(manifest.ok() && page.ok());
  YamlValue deck = yaml(manifest->c_str());
  YamlValue numbers = yaml(page->c_str());
  const YamlValue* table = nullptr;
  for (const YamlValue& el : *yaml_get_seq(numbers, "elements"))
    if (const std::string* kind = yaml_get_str(el, "elementType"); kind && *kind == "table") table = &el;
  ASSERT_NE(table, nullptr);
  const YamlValue* style = find_table_style(*table, yaml_lookup(deck, "theme"));
  ASSERT_NE(style, nullptr);
  auto t = prepare_table(*table, 300, 200, style);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->cell_styles.size(), 10u);
  for (const auto& cell : t->cell_styles) {
    ASSERT_TRUE(cell);
    const YamlValue* border = yaml_get_mapping(*cell, "border");
    ASSERT_NE(border, nullptr);
    const std::string* color = yaml_get_str(*border, "color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(*color, "#D0D7DE");
  }
}

}  // namespace
}  // namespace pptd::render
