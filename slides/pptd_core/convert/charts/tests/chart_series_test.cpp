// Series records, column names, point lists, markers, point fills, the data
// table and series mappings.

#include <gtest/gtest.h>

#include "pptd_core/log/log.hpp"

#include "chart_test_support.hpp"
#include "pptd_core/convert/charts/chart_convert.hpp"
#include "pptd_core/convert/charts/chart_dates.hpp"
#include "pptd_core/convert/charts/chart_series.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert::charts {
namespace {

using testing::chart_space;
using testing::flow;
using testing::num_cache;
using testing::ser;
using testing::str_cache;
using testing::xml;

const ThemeColors kColors{{"accent1", "#4472C4"}};

std::string chart_key(const std::string& part, const char* key) {
  auto chart = convert_chart(part, kColors);
  if (!chart) return "no chart";
  const YamlValue* v = chart->find(key);
  return v ? flow(*v) : "absent";
}

TEST(PptdConvertChartSeries, UniqueColumnNames) {
  struct Case {
    std::string base;
    std::uint64_t idx;
    UsedColumnNames used;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"Sales (USD)", 0, {}, "Sales_USD_"},
      {"2024", 0, {}, "_2024"},
      {"销售额", 0, {}, "series_1"},
      {"销售额", 4, {}, "series_5"},
      {"Sales", 1, {"Sales"}, "Sales_2"},
      {"Sales", 1, {"Sales", "Sales_2"}, "Sales_3"},
      {"series-0", 0, {}, "series_0"},
      {"\u3000 Net $ \u00a0", 0, {}, "Net_$"},
      {"a--b..c", 0, {}, "a_b_c"},
      {"--", 2, {}, "series_3"},
      {"", 0, {}, "series_1"},
      {"ab7", 0, {}, "ab7"},
      {"Ünit", 0, {}, "_nit"},
      {"", 18446744073709551615u, {"series_0"}, "series_18446744073709551616"},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_column_name(c.base, c.idx, c.used), c.expected) << c.base;
}

TEST(PptdConvertChartSeries, PointLists) {
  struct Case {
    std::string name;
    std::string xml;
    std::string texts;
    std::string numbers;
  };
  auto join = [](const auto& list, auto one) {
    std::string out;
    for (const auto& v : list) out += one(v) + "|";
    if (!out.empty()) out.pop_back();
    return "[" + out + "]";
  };
  const std::vector<Case> cases{
      {"sparse cache", "<c:val><c:numRef><c:numCache><c:ptCount val=\"4\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
                       "<c:pt idx=\"2\"><c:v>3</c:v></c:pt></c:numCache></c:numRef></c:val>",
       "[1||3|]", "[1|-|3|-]"},
      {"literal list", "<c:cat><c:strLit><c:ptCount val=\"2\"/><c:pt idx=\"1\"><c:v>B</c:v></c:pt>"
                       "<c:pt idx=\"0\"><c:v>A</c:v></c:pt></c:strLit></c:cat>",
       "[A|B]", "[-|-]"},
      {"no count: largest index + 1", "<c:val><c:numLit><c:pt idx=\"3\"><c:v>4</c:v></c:pt></c:numLit></c:val>",
       "[|||4]", "[-|-|-|4]"},
      {"no count, no idx: positions", "<c:val><c:numLit><c:pt><c:v>1</c:v></c:pt><c:pt idx=\"x\"><c:v>2</c:v>"
                                      "</c:pt></c:numLit></c:val>",
       "[1|2]", "[1|2]"},
      {"a later point replaces, beyond the count dropped",
       "<c:val><c:numLit><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"+0\"><c:v>2</c:v>"
       "</c:pt><c:pt idx=\"1\"><c:v>3</c:v></c:pt></c:numLit></c:val>",
       "[2]", "[2]"},
      {"numbers are not trimmed", "<c:val><c:numLit><c:pt><c:v> 1</c:v></c:pt><c:pt><c:v>-2.5e1</c:v></c:pt>"
                                  "<c:pt><c:v>abc</c:v></c:pt><c:pt/></c:numLit></c:val>",
       "[ 1|-2.5e1|abc|]", "[-|-25|-|-]"},
      {"multi-level categories give their innermost level",
       "<c:cat><c:multiLvlStrRef><c:multiLvlStrCache><c:ptCount val=\"3\"/>"
       "<c:lvl><c:pt idx=\"0\"><c:v>A</c:v></c:pt><c:pt idx=\"2\"><c:v>C</c:v></c:pt></c:lvl>"
       "<c:lvl><c:pt idx=\"0\"><c:v>2024</c:v></c:pt></c:lvl></c:multiLvlStrCache></c:multiLvlStrRef></c:cat>",
       "[A||C]", "[-|-|-]"},
      {"multi-level without levels is empty",
       "<c:cat><c:multiLvlStrRef><c:multiLvlStrCache><c:ptCount val=\"2\"/></c:multiLvlStrCache></c:multiLvlStrRef></c:cat>",
       "[]", "[]"},
      {"dates cached as numbers read as the format shows them; a point's own format wins",
       "<c:cat><c:numRef><c:numCache><c:formatCode>m/d/yy</c:formatCode><c:ptCount val=\"3\"/>"
       "<c:pt idx=\"0\"><c:v>37261.0</c:v></c:pt><c:pt idx=\"1\" formatCode=\"d-mmm-yyyy\"><c:v>37262</c:v></c:pt>"
       "<c:pt idx=\"2\"><c:v>n/a</c:v></c:pt></c:numCache></c:numRef></c:cat>",
       "[1/5/02|6-Jan-2002|n/a]", "[37261|37262|-]"},
      {"General and number formats keep the cached text",
       "<c:cat><c:numLit><c:formatCode>General</c:formatCode><c:pt><c:v>37261.0</c:v></c:pt>"
       "<c:pt formatCode=\"0.0%\"><c:v>0.5</c:v></c:pt></c:numLit></c:cat>",
       "[37261.0|0.5]", "[37261|0.5]"},
      {"text caches are never dates",
       "<c:cat><c:strRef><c:strCache><c:formatCode>m/d/yy</c:formatCode><c:pt><c:v>37261</c:v></c:pt>"
       "</c:strCache></c:strRef></c:cat>",
       "[37261]", "[37261]"},
      {"negative count is 0", "<c:val><c:numLit><c:ptCount val=\"-3\"/><c:pt><c:v>1</c:v></c:pt></c:numLit></c:val>",
       "[]", "[]"},
  };
  for (const Case& c : cases) {
    XmlNode node = xml(c.xml);
    EXPECT_EQ(join(read_point_texts(node), [](const std::string& s) { return s; }), c.texts) << c.name;
    EXPECT_EQ(join(read_point_numbers(node),
                   [](const std::optional<double>& v) { return v ? flow(number_value(*v)) : std::string("-"); }),
              c.numbers)
        << c.name;
  }
}

TEST(PptdConvertChartSeries, DateFormats) {
  struct Case {
    const char* code;
    double serial;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases{
      {"m/d/yy", 37261, "1/5/02"},
      {"mm/dd/yyyy", 37261, "01/05/2002"},
      {"yyyy-mm-dd", 45292, "2024-01-01"},
      {"d-mmm", 45352, "1-Mar"},
      {"mmmm d, yyyy", 45657, "December 31, 2024"},
      {"mmm-yy", 45292, "Jan-24"},
      {"mmmmm", 45292, "J"},
      {"ddd dd", 45292, "Mon 01"},
      {"dddd", 45293, "Tuesday"},
      {"[$-409]mmmm d, yyyy;@", 45292, "January 1, 2024"},
      {"[$-F800]dddd, mmmm dd, yyyy", 45292, "Monday, January 01, 2024"},
      {"h:mm AM/PM", 45292.75, "6:00 PM"},
      {"hh:mm:ss am/pm", 0.0000115740740740741, "12:00:01 am"},
      {"h:mm a/p", 0.5, "12:00 p"},
      {"hh:mm", 45292.5104166667, "12:15"},
      {"mm:ss", 0.0430555555555556, "02:00"},
      {"[h]:mm:ss", 0.25, "6:00:00"},
      {"h:mm:ss.00", 0.5000057870370370, "12:00:00.50"},
      {"yyyy\"Q\"m", 45292, "2024Q1"},
      {"\\d\\a\\y d", 45292, "day 1"},
      {"d \"of\" mmmm", 45292, "1 of January"},
      {"m/d/yy h:mm", 45292.99999, "1/1/24 23:59"},
      {"m/d/yy h:mm", 45292.999999, "1/2/24 0:00"},
      {"m/d/yyyy", 60, "2/29/1900"},
      {"m/d/yyyy", 61, "3/1/1900"},
      {"m/d/yyyy", 1, "1/1/1900"},
      {"General", 37261, std::nullopt},
      {"0.00", 37261, std::nullopt},
      {"#,##0 \"days\"", 3, std::nullopt},
      {"", 3, std::nullopt},
      {"m/d/yy", -1, std::nullopt},
      {"m/d/yy", 2958466, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(format_date_serial(c.code, c.serial), c.text) << c.code << " " << c.serial;
  EXPECT_EQ(format_date_serial("yyyy-mm-dd ddd", 0, true), "1904-01-01 Fri");
  EXPECT_EQ(format_date_serial("yyyy-mm-dd", 35799, true), "2002-01-05");
}

TEST(PptdConvertChartSeries, DateCategoriesFollowTheChartsDateSystem) {
  const std::string series = ser(0, "", std::string("<c:cat><c:numRef><c:numCache><c:formatCode>yyyy-mm-dd</c:formatCode><c:ptCount val=\"1\"/>"
                                        "<c:pt idx=\"0\"><c:v>35799</c:v></c:pt></c:numCache></c:numRef></c:cat>") +
                                            "<c:val>" + num_cache({"4"}) + "</c:val>");
  const std::string plot = "<c:lineChart>" + series + "</c:lineChart>";
  EXPECT_EQ(chart_key(chart_space(plot), "data"), "{cols: [category, series_0], rows: [[1998-01-04, 4]]}");
  std::string in1904 = chart_space(plot);
  in1904.insert(in1904.find("<c:chart>"), "<c:date1904 val=\"1\"/>");
  EXPECT_EQ(chart_key(in1904, "data"), "{cols: [category, series_0], rows: [[2002-01-05, 4]]}");
}

// A damaged count must not allocate its size: beyond the cap it reads as
// unreadable and the points are counted instead; huge indexes do not stretch
// the list.
TEST(PptdConvertChartSeries, PointCountCap) {
  auto texts = [](const std::string& count, const std::string& idx) {
    return read_point_texts(xml("<c:cat><c:strLit>" + count + "<c:pt idx=\"0\"><c:v>A</c:v></c:pt><c:pt idx=\"" +
                                idx + "\"><c:v>B</c:v></c:pt></c:strLit></c:cat>"))
        .size();
  };
  EXPECT_EQ(texts("<c:ptCount val=\"1e15\"/>", "1"), 2u);
  EXPECT_EQ(texts("<c:ptCount val=\"1048577\"/>", "1"), 2u);
  EXPECT_EQ(texts("<c:ptCount val=\"4098\"/>", "1"), 4098u);
  EXPECT_EQ(texts("<c:ptCount val=\"1048576\"/>", "1"), 2 + kMaxEmptyTailPoints);  // see EmptyTailIsCut
  EXPECT_EQ(texts("", "18446744073709551615"), 1u);
  EXPECT_EQ(texts("", "99999999999999999999999"), 2u);  // does not read: its position counts
  EXPECT_EQ(texts("", "1048575"), kMaxChartPoints);
  EXPECT_EQ(texts("", "1048576"), 1u);
}

// A count far past the points (1.8 KB of chart declaring a million empty slots)
// keeps a short empty tail, with a warning, and draws as cheaply as what it holds.
TEST(PptdConvertChartSeries, EmptyTailIsCut) {
  auto declared = [](int idx, const char* count) {
    return ser(idx, "", std::string("<c:val><c:numLit><c:ptCount val=\"") + count + "\"/></c:numLit></c:val>");
  };
  std::vector<HeldRecord> held;
  std::optional<YamlValue> chart;
  {
    LogHold hold(held);
    chart = convert_chart(chart_space("<c:barChart>" + declared(0, "1048575") + "</c:barChart>"), kColors);
  }
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->find("data")->find("rows")->items().size(), kMaxEmptyTailPoints);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].message,
            "chart data: ptCount 1048575 with points only to 0: the 1044479 empty points past 4096 are left out");
}

// Many series of many points: the chart's point budget or its table size
// declines the chart instead of allocating gigabytes.
TEST(PptdConvertChartSeries, ChartWideCaps) {
  PointBudget budget;
  budget.remaining = 3;
  XmlNode four = xml("<c:val><c:numLit><c:ptCount val=\"4\"/></c:numLit></c:val>");
  EXPECT_TRUE(read_point_texts(four, &budget).empty());
  EXPECT_TRUE(budget.exceeded);
  budget = PointBudget{4, false};
  EXPECT_EQ(read_point_numbers(four, &budget).size(), 4u);
  EXPECT_EQ(budget.remaining, 0u);
  EXPECT_FALSE(budget.exceeded);
}

TEST(PptdConvertChartSeries, DataTableAndEncodes) {
  std::string bar = "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>" +
                    ser(0, "Q1", "<c:cat>" + str_cache({"A", "B", "C"}) + "</c:cat><c:val>" +
                                     num_cache({"1", "2.5", "3"}) + "</c:val>") +
                    ser(1, "Q2", "<c:val>" + num_cache({"4", "5", "6", "7"}) + "</c:val>") +
                    "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart>";
  std::string part = chart_space(bar);
  EXPECT_EQ(chart_key(part, "data"),
            "{cols: [category, Q1, Q2], rows: [[A, 1, 4], [B, 2.5, 5], [C, 3, 6], [\"\", null, 7]]}");
  EXPECT_EQ(chart_key(part, "series"),
            "[{type: bar, encode: {x: category, y: Q1}, fill: $accent1}, {type: bar, encode: {x: category, y: Q2}}]");

  // Names made in document order, records sorted by idx afterwards.
  std::string swapped = "<c:lineChart>" + ser(2, "Sales", "<c:val>" + num_cache({"1"}) + "</c:val>") +
                        ser(1, "Sales", "<c:val>" + num_cache({"2"}) + "</c:val>") +
                        ser(1, "", "<c:val>" + num_cache({"3"}) + "</c:val>") + "</c:lineChart>";
  EXPECT_EQ(chart_key(chart_space(swapped), "data"),
            "{cols: [category, Sales_2, series_1, Sales], rows: [[\"\", 2, 3, 1]]}");
  EXPECT_EQ(chart_key(chart_space(swapped), "series"),
            "[{type: line, encode: {x: category, y: Sales_2}, name: Sales}, {type: line, encode: {x: category, y: "
            "series_1}, name: series-1}, {type: line, encode: {x: category, y: Sales}}]");
}

TEST(PptdConvertChartSeries, ScatterAndBubbleColumns) {
  auto xy = [](int idx, const char* name, const std::string& extra = "") {
    return ser(idx, name, "<c:xVal>" + num_cache({"1", "2"}) + "</c:xVal><c:yVal>" + num_cache({"10", "20"}) +
                              "</c:yVal>" + extra);
  };
  std::string scatter = chart_space("<c:scatterChart>" + xy(0, "A") + xy(1, "B") + "</c:scatterChart>");
  EXPECT_EQ(chart_key(scatter, "data"), "{cols: [x, B_x, A, B], rows: [[1, 1, 10, 10], [2, 2, 20, 20]]}");
  EXPECT_EQ(chart_key(scatter, "series"),
            "[{type: scatter, encode: {x: x, y: A}, lineColor: $accent1, fill: $accent1}, {type: scatter, encode: {x: "
            "B_x, y: B}}]");
  std::string named_x = chart_space("<c:scatterChart>" + xy(0, "x") + "</c:scatterChart>");
  EXPECT_EQ(chart_key(named_x, "series"), "[{type: scatter, encode: {x: x_2, y: x}, lineColor: $accent1, fill: $accent1}]");

  // Texts as x values place the points at their positions 1..n; numbers stay as written.
  for (auto [x_val, rows] : std::vector<std::pair<std::string, std::string>>{
           {str_cache({"1st Qtr", "", "3rd Qtr"}), "[[1, 10], [2, 20], [3, null]]"},
           {"<c:strLit><c:ptCount val=\"2\"/><c:pt idx=\"1\"><c:v>b</c:v></c:pt></c:strLit>", "[[1, 10], [2, 20]]"},
           {num_cache({"5", "n/a"}), "[[5, 10], [null, 20]]"}}) {
    std::string part = chart_space("<c:scatterChart>" +
                                   ser(0, "A", "<c:xVal>" + x_val + "</c:xVal><c:yVal>" + num_cache({"10", "20"}) +
                                                   "</c:yVal>") +
                                   "</c:scatterChart>");
    EXPECT_EQ(chart_key(part, "data"), "{cols: [x, A], rows: " + rows + "}") << x_val;
  }

  std::string bubble = chart_space("<c:bubbleChart>" +
                                   xy(0, "M", "<c:bubbleSize>" + num_cache({"5"}) + "</c:bubbleSize>") +
                                   xy(1, "N") + "</c:bubbleChart>");
  EXPECT_EQ(chart_key(bubble, "data"),
            "{cols: [x, N_x, M, N, size, N_size], rows: [[1, 1, 10, 10, 5, null], [2, 2, 20, 20, null, null]]}");
  EXPECT_EQ(chart_key(bubble, "series"),
            "[{type: bubble, encode: {x: x, y: M, size: size}, fill: $accent1}, {type: bubble, encode: {x: N_x, y: N, size: "
            "N_size}}]");
}

TEST(PptdConvertChartSeries, RadarReversesAllButTheFirstPoint) {
  std::string radar = chart_space(
      "<c:radarChart>" +
      ser(0, "R", "<c:cat>" + str_cache({"Mon", "Tue", "Wed", "Thu"}) + "</c:cat><c:val>" +
                      num_cache({"1", "2", "3", "4"}) + "</c:val>") +
      ser(1, "S", "<c:val>" + num_cache({"1", "2"}) + "</c:val>") + "</c:radarChart>");
  EXPECT_EQ(chart_key(radar, "data"),
            "{cols: [category, R, S], rows: [[Mon, 1, 1], [Thu, 4, 2], [Wed, 3, null], [Tue, 2, null]]}");
  EXPECT_EQ(chart_key(radar, "series"),
            "[{type: radar, encode: {category: category, y: R}, lineColor: $accent1}, {type: radar, encode: {category: category, y: "
            "S}}]");
}

TEST(PptdConvertChartSeries, StylesPerSeriesType) {
  const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const std::string blue = "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>";
  const std::string dash_line = "<c:spPr>" + blue + "<a:ln w=\"28575\">" + red +
                                "<a:prstDash val=\"dash\"/></a:ln></c:spPr>";
  const std::string val = "<c:val>" + num_cache({"1"}) + "</c:val>";
  const std::string marker = "<c:marker><c:symbol val=\"square\"/><c:size val=\"7\"/></c:marker>";
  const std::string no_marker = "<c:marker><c:symbol val=\"none\"/></c:marker>";
  struct Case {
    std::string name;
    std::string plot_area;
    std::string series;
  };
  const std::vector<Case> cases{
      {"line: the outline's style, width and colour; square marker", "<c:lineChart>" +
           ser(0, "L", dash_line + marker + val + "<c:smooth val=\"0\"/>") + "</c:lineChart>",
       "[{type: line, encode: {x: category, y: L}, smooth: false, lineStyle: dash, width: 2.25, lineColor: "
       "#FF0000, marker: {shape: rect, size: 7}}]"},
      {"line without a symbol", "<c:lineChart>" + ser(0, "L", no_marker + val + "<c:smooth/>") + "</c:lineChart>",
       "[{type: line, encode: {x: category, y: L}, smooth: true, lineColor: $accent1, marker: false}]"},
      {"area takes the fill as areaColor", "<c:areaChart><c:grouping val=\"stacked\"/>" + ser(0, "A", dash_line + val) +
           "</c:areaChart>",
       "[{type: area, encode: {x: category, y: A}, stack: value, areaColor: #0000FF, lineStyle: dash, width: 2.25, "
       "marker: false}]"},
      {"stacked lines, percent-stacked areas", "<c:lineChart><c:grouping val=\"stacked\"/>" + ser(0, "L", val) +
           "</c:lineChart><c:areaChart><c:grouping val=\"percentStacked\"/>" + ser(1, "A", val) + "</c:areaChart>",
       "[{type: line, encode: {x: category, y: L}, stack: value, lineColor: $accent1}, {type: area, encode: {x: "
       "category, y: A}, stack: percent, marker: false}]"},
      {"radar takes the fill as lineColor", "<c:radarChart>" +
           ser(0, "R", dash_line + "<c:marker><c:symbol val=\"circle\"/><c:spPr>" + red + "</c:spPr></c:marker>" +
                           val) +
           "</c:radarChart>",
       "[{type: radar, encode: {category: category, y: R}, lineStyle: dash, width: 2.25, lineColor: #0000FF, "
       "marker: {shape: circle, fill: #FF0000}}]"},
      {"bar: stack, fill, border", "<c:barChart><c:grouping val=\"percentStacked\"/>" + ser(0, "B", dash_line + val) +
           "</c:barChart>",
       "[{type: bar, encode: {x: category, y: B}, stack: percent, fill: #0000FF, border: {style: dash, width: 2.25, "
       "color: #FF0000}}]"},
      {"horizontal bar, stacked", "<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/>" +
           ser(0, "B", val) + "</c:barChart>",
       "[{type: bar, encode: {x: B, y: category}, name: B, stack: value, fill: $accent1}]"},
      {"scatter: the outline joins the points, markers switched off", "<c:scatterChart>" +
           ser(0, "S", dash_line + no_marker + "<c:smooth/>") + "</c:scatterChart>",
       "[{type: scatter, encode: {x: x, y: S}, smooth: true, lineStyle: dash, width: 2.25, lineColor: #FF0000, "
       "marker: false, fill: #0000FF}]"},
      {"scatter of markers alone: a false marker is not written",
       "<c:scatterChart><c:scatterStyle val=\"marker\"/>" + ser(0, "S", no_marker) + "</c:scatterChart>",
       "[{type: scatter, encode: {x: x, y: S}, fill: $accent1}]"},
      {"scatter whose line is switched off",
       "<c:scatterChart>" + ser(0, "S", "<c:spPr><a:ln><a:noFill/></a:ln></c:spPr>") + "</c:scatterChart>",
       "[{type: scatter, encode: {x: x, y: S}, fill: $accent1}]"},
      {"pie: each point's own fill, no name, border", "<c:pieChart><c:firstSliceAng val=\"90\"/>" +
           ser(0, "P", "<c:spPr><a:ln>" + red + "</a:ln></c:spPr><c:dPt><c:idx val=\"2\"/><c:spPr>" + red +
                           "</c:spPr></c:dPt><c:dPt><c:idx val=\"1\"/></c:dPt><c:dPt><c:idx val=\"0\"/><c:spPr>" +
                           blue + "</c:spPr></c:dPt>" + val) +
           "</c:pieChart>",
       "[{type: pie, encode: {category: category, value: P}, startAngle: 0, fill: [#0000FF], border: "
       "{style: solid, width: 1, color: #FF0000}}]"},
      {"doughnut: hole and start angle on every series",
       "<c:doughnutChart><c:firstSliceAng val=\"90\"/><c:holeSize val=\"75\"/>" + ser(0, "D", val) +
           ser(1, "E", val) + "</c:doughnutChart>",
       "[{type: pie, encode: {category: category, value: D}, innerRadius: 0.75, startAngle: 0, fill: [$accent1]}, "
       "{type: pie, encode: {category: category, value: E}, innerRadius: 0.75, startAngle: 0, fill: [$accent1]}]"},
      {"data labels of the series",
       "<c:lineChart>" + ser(0, "L", "<c:dLbls><c:showVal val=\"1\"/></c:dLbls>" + val) + "</c:lineChart>",
       "[{type: line, encode: {x: category, y: L}, lineColor: $accent1, dataLabels: {show: true, content: value}}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(chart_key(chart_space(c.plot_area), "series"), c.series) << c.name;
}

}  // namespace
}  // namespace pptd::convert::charts
