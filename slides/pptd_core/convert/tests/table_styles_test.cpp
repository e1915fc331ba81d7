#include <gtest/gtest.h>

#include <cmath>

#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/table_styles.hpp"
#include "pptd_core/convert/tests/rendered_cells.hpp"
#include "pptd_core/convert/text_styles.hpp"

namespace pptd::convert {
namespace {

YamlValue fill(const char* color) {
  YamlValue f = YamlValue::mapping();
  f.set("type", YamlValue::string("solid"));
  f.set("color", YamlValue::string(color));
  return f;
}

// A table of rows x columns whose cell (r, c) gets what make gives it.
template <class Make>
YamlValue table(std::size_t rows, std::size_t columns, Make make) {
  YamlValue t = YamlValue::mapping();
  t.set("elementType", YamlValue::string("table"));
  std::vector<YamlValue> widths(columns, number_value(1.0 / static_cast<double>(columns)));
  t.set("columnWidths", YamlValue::sequence(widths));
  std::vector<YamlValue> rs;
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<YamlValue> cells;
    for (std::size_t c = 0; c < columns; ++c) {
      YamlValue cell = YamlValue::mapping();
      cell.set("text", YamlValue::string("<p>x</p>"));
      make(cell, r, c);
      cells.push_back(cell);
    }
    rs.push_back(YamlValue::sequence(cells));
  }
  t.set("rows", YamlValue::sequence(rs));
  return t;
}

// Extracts, then checks every cell renders with exactly its values before.
std::vector<std::pair<std::string, YamlValue>> extract_and_check(std::vector<YamlValue>& page) {
  std::vector<YamlValue> before = page;
  std::vector<std::vector<YamlValue>*> pages = {&page};
  auto styles = collect_table_styles(pages);
  for (std::size_t t = 0; t < page.size(); ++t) {
    const auto& rows = before[t].find("rows")->items();
    auto seen = cells_as_rendered(page[t], styles);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].items().size(); ++c) {
        const YamlValue& got = seen[r][c];
        for (const YamlPair& p : rows[r].items()[c].pairs()) {
          const YamlValue* v = got.find(p.key.as_string());
          EXPECT_TRUE(v && *v == p.value) << "table " << t << " cell " << r << "," << c << " " << p.key.as_string();
        }
        EXPECT_EQ(got.pairs().size(), rows[r].items()[c].pairs().size()) << "table " << t << " cell " << r << "," << c;
      }
  }
  return styles;
}

TEST(PptdConvertTableStyles, HeaderAndCellStylesMoveOutAndTablesShareNames) {
  auto make = [](YamlValue& cell, std::size_t r, std::size_t) {
    cell.set("fontSize", number_value(14));
    if (r == 0) cell.set("bold", YamlValue::boolean(true));
    cell.set("italic", YamlValue::boolean(true));  // not read from table styles
  };
  std::vector<YamlValue> page = {table(4, 3, make), table(4, 3, make),
                                 table(2, 2, [](YamlValue& cell, std::size_t, std::size_t) { cell.set("color", YamlValue::string("#111111")); })};
  auto styles = extract_and_check(page);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(style_signature(styles[0].second), "{\"cellStyle\":{\"fontSize\":14},\"firstRowStyle\":{\"bold\":true}}");
  EXPECT_EQ(page[0].find("style")->as_string(), "$table1");
  EXPECT_EQ(page[1].find("style")->as_string(), "$table1");
  EXPECT_EQ(style_signature(page[0].find("rows")->items()[0].items()[0]), "{\"text\":\"<p>x</p>\",\"italic\":true}");
  EXPECT_EQ(page[2].find("style")->as_string(), "$table2");  // 4 cells against a cost of 1 + 2

  std::vector<YamlValue> small = {table(1, 2, [](YamlValue& cell, std::size_t, std::size_t) { cell.set("fontSize", number_value(9)); })};
  EXPECT_TRUE(extract_and_check(small).empty());  // 2 against 3

  // A style holding a non-finite number has no signature to be shared by.
  auto odd = [](const char* color) {
    return table(4, 3, [color](YamlValue& cell, std::size_t, std::size_t) {
      cell.set("fontSize", YamlValue::number(YamlNumber::from_float(std::nan(""))));
      cell.set("color", YamlValue::string(color));
    });
  };
  std::vector<YamlValue> unshared = {odd("#111111"), odd("#222222")};
  EXPECT_EQ(extract_and_check(unshared).size(), 2u);
}

TEST(PptdConvertTableStyles, BandsFollowTheRenderersRowCount) {
  std::vector<YamlValue> page = {
      // Header fill, then alternating body fills.
      table(5, 2, [](YamlValue& cell, std::size_t r, std::size_t) {
        cell.set("fill", r == 0 ? fill("#000000") : r % 2 ? fill("#EEEEEE") : fill("#DDDDDD"));
      }),
      // No header style: the renderer starts the bands at row 0.
      table(5, 2, [](YamlValue& cell, std::size_t r, std::size_t) {
        if (r > 0) cell.set("fill", r % 2 ? fill("#EEEEEE") : fill("#DDDDDD"));
      }),
      // A span leaves the table alone.
      table(3, 2, [](YamlValue& cell, std::size_t r, std::size_t c) {
        cell.set("fontSize", number_value(10));
        if (r == 0 && c == 0) cell.set("colSpan", number_value(1));
      }),
  };
  auto styles = extract_and_check(page);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(style_signature(styles[0].second),
            "{\"firstRowStyle\":{\"fill\":{\"type\":\"solid\",\"color\":\"#000000\"}},\"bodyStyles\":[{\"fill\":{\"type\":"
            "\"solid\",\"color\":\"#EEEEEE\"}},{\"fill\":{\"type\":\"solid\",\"color\":\"#DDDDDD\"}}],\"rowOverColumn\":true}");
  EXPECT_EQ(style_signature(styles[1].second),
            "{\"bodyStyles\":[{\"fill\":{\"type\":\"solid\",\"color\":\"#DDDDDD\"}},{\"fill\":{\"type\":\"solid\",\"color\":"
            "\"#EEEEEE\"}}],\"rowOverColumn\":true}");
  EXPECT_EQ(page[2].find("style"), nullptr);
}

TEST(PptdConvertTableStyles, TheRenderersBandRule) {
  YamlValue style = YamlValue::mapping();
  style.set("bodyStyles", YamlValue::sequence({fill("#A"), fill("#B")}));
  auto band = [&](std::size_t r) { return style_signature(resolve_cell_style(style, r, 1, 4, 3)); };
  EXPECT_EQ(band(0), "{}");
  EXPECT_EQ(band(1), "{\"type\":\"solid\",\"color\":\"#B\"}");
  style.set("firstRowStyle", YamlValue::mapping());
  EXPECT_EQ(band(1), "{\"type\":\"solid\",\"color\":\"#A\"}");
  EXPECT_EQ(band(2), "{\"type\":\"solid\",\"color\":\"#B\"}");
}

}  // namespace
}  // namespace pptd::convert
