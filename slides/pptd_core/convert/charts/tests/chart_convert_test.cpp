// Chart types, chart-wide settings, axes, legend and the chart area.

#include <gtest/gtest.h>

#include "chart_test_support.hpp"
#include "pptd_core/convert/charts/chart_axes.hpp"
#include "pptd_core/convert/charts/chart_convert.hpp"

namespace pptd::convert::charts {
namespace {

using testing::chart_space;
using testing::flow;
using testing::num_cache;
using testing::ser;
using testing::xml;

const ThemeColors kColors{{"accent1", "#4472C4"}};
const std::string kRed = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
const std::string kVal = "<c:val>" + num_cache({"1"}) + "</c:val>";

std::string one(const char* type, const std::string& settings = "", const std::string& axis_ids = "") {
  return std::string("<c:") + type + ">" + settings + ser(0, "S", kVal) + axis_ids + "</c:" + type + ">";
}

// The chart element without data and series, which other tests cover.
std::string settings(const std::string& part) {
  auto chart = convert_chart(part, kColors);
  if (!chart) return "no chart";
  YamlValue rest = YamlValue::mapping();
  for (const YamlPair& p : chart->pairs()) {
    if (p.key.as_string() != "data" && p.key.as_string() != "series") rest.set(p.key.as_string(), p.value);
  }
  return flow(rest);
}

std::string series_types(const std::string& part) {
  auto chart = convert_chart(part, kColors);
  if (!chart) return "no chart";
  std::string out;
  for (const YamlValue& s : chart->find("series")->items()) out += s.find("type")->as_string() + " ";
  return out;
}

TEST(PptdConvertChart, ChartTypesAndDeclinedParts) {
  struct Case {
    std::string name;
    std::string part;
    std::string types;
  };
  const std::vector<Case> cases{
      {"every type", chart_space(one("barChart") + one("lineChart") + one("areaChart") + one("pieChart") +
                                 one("doughnutChart") + one("radarChart") + one("scatterChart") +
                                 one("bubbleChart")),
       "bar line area pie pie radar scatter bubble "},
      {"3-D charts as their 2-D counterparts",
       chart_space(one("bar3DChart") + one("line3DChart") + one("area3DChart") + one("pie3DChart")), "bar line area pie "},
      {"surfaces are not drawn", chart_space(one("surfaceChart") + one("surface3DChart")), "no chart"},
      {"a stock chart beside a line chart is a line chart", chart_space(one("stockChart") + one("lineChart")), "line "},
      {"no series", chart_space("<c:barChart><c:barDir val=\"col\"/></c:barChart>"), "no chart"},
      {"no plot area", "<c:chartSpace><c:chart/></c:chartSpace>", "no chart"},
      {"no chart", "<c:chartSpace/>", "no chart"},
      {"not XML", "<c:chartSpace><c:chart>", "no chart"},
      {"types compared in full", chart_space(one("BarChart") + one("barChartX")), "no chart"},
  };
  for (const Case& c : cases) EXPECT_EQ(series_types(c.part), c.types) << c.name;
}

TEST(PptdConvertChart, ChartWideSettings) {
  const std::string cat_ax = "<c:catAx><c:axId val=\"1\"/><c:delete val=\"1\"/></c:catAx>";
  const std::string val_ax = "<c:valAx><c:axId val=\"2\"/><c:axPos val=\"l\"/><c:delete val=\"1\"/></c:valAx>";
  const std::string ids = "<c:axId val=\"1\"/><c:axId val=\"2\"/>";
  struct Case {
    std::string name;
    std::string part;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"horizontal bars, gap 150",
       chart_space(one("barChart", "<c:barDir val=\"bar\"/><c:gapWidth val=\"150\"/>", ids) + cat_ax + val_ax),
       "{elementType: chart, xAxis: {show: false, type: value}, yAxis: {show: false, type: category}, barWidth: 0.4, "
       "legend: false}"},
      {"gap 56 writes no width", chart_space(one("barChart", "<c:gapWidth val=\"56\"/>")),
       "{elementType: chart, legend: false}"},
      {"gap 0 gives an integer", chart_space(one("barChart", "<c:gapWidth val=\"0\"/>")),
       "{elementType: chart, barWidth: 1, legend: false}"},
      {"negative gap", chart_space(one("barChart", "<c:gapWidth val=\"-20\"/>")),
       "{elementType: chart, barWidth: 1, legend: false}"},
      {"combo: the bars' gap as a category gap, bars stay vertical",
       chart_space(one("barChart", "<c:barDir val=\"bar\"/><c:gapWidth val=\"150\"/>", ids) + one("lineChart") +
                   cat_ax + val_ax),
       "{elementType: chart, xAxis: {show: false}, yAxis: {show: false}, categoryGap: 0.6, legend: false}"},
      {"horizontal bars whose value axis gives nothing",
       chart_space(one("barChart", "<c:barDir val=\"bar\"/>", ids) + cat_ax +
                   "<c:valAx><c:axId val=\"2\"/><c:delete val=\"0\"/></c:valAx>"),
       "{elementType: chart, yAxis: {show: false, type: category}, legend: false}"},
      {"chart area: font, fill and border",
       chart_space(one("pieChart"), "",
                   "<c:spPr>" + kRed + "<a:ln w=\"9525\">" + kRed +
                       "</a:ln></c:spPr><c:txPr><a:p><a:pPr><a:defRPr><a:latin typeface=\"Arial\"/></a:defRPr>"
                       "</a:pPr></a:p></c:txPr>"),
       "{elementType: chart, legend: false, fontFamily: Arial, fill: {type: solid, color: #FF0000}, border: {style: "
       "solid, width: 0.75, color: #FF0000}}"},
      {"chart area without fill or outline",
       chart_space(one("pieChart"), "", "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>"),
       "{elementType: chart, legend: false}"},
      {"title, legend and the lead element's labels",
       chart_space(one("lineChart") + "<c:lineChart>" +
                       ser(1, "T", "<c:dLbls><c:showVal/></c:dLbls>" + kVal) + "</c:lineChart>",
                   "<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>"
                   "<c:legend><c:legendPos val=\"tr\"/></c:legend>"),
       "{elementType: chart, title: Sales, legend: {show: true, position: bottom}}"},
      {"chart-wide labels come from the first dLbls below the lead element",
       chart_space("<c:barChart>" + ser(0, "A", kVal) + ser(1, "B", "<c:dLbls><c:showPercent/></c:dLbls>" + kVal) +
                   "<c:dLbls><c:showVal/></c:dLbls></c:barChart>"),
       "{elementType: chart, legend: false, dataLabels: {show: true, content: percentage}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(settings(c.part), c.expected) << c.name;
}

TEST(PptdConvertChart, EachGroupStacksAsItSays) {
  auto stacks = [](const std::string& part) {
    std::string out;
    auto chart = convert_chart(part, kColors);
    for (const YamlValue& s : chart->find("series")->items()) {
      const YamlValue* stack = s.find("stack");
      out += stack ? stack->as_string() + " " : "- ";
    }
    return out;
  };
  const std::string stacked = "<c:grouping val=\"stacked\"/>";
  EXPECT_EQ(stacks(chart_space(one("barChart", stacked) + one("lineChart"))), "value - ");
  EXPECT_EQ(stacks(chart_space(one("lineChart", "<c:grouping val=\"standard\"/>") + one("barChart", stacked))),
            "- value ");
  EXPECT_EQ(stacks(chart_space(one("areaChart", stacked))), "value ");
  EXPECT_EQ(stacks(chart_space(one("lineChart", "<c:grouping val=\"percentStacked\"/>"))), "percent ");
  EXPECT_EQ(stacks(chart_space(one("scatterChart", stacked))), "- ");
  EXPECT_EQ(stacks(chart_space(one("barChart", "<c:grouping val=\"clustered\"/>"))), "- ");
}

TEST(PptdConvertChart, AutomaticTitleNamesTheOnlySeries) {
  const std::string kept = "<c:autoTitleDeleted val=\"0\"/>";
  const std::string empty_title = "<c:title><c:layout/><c:overlay val=\"0\"/></c:title>";
  const std::string two = one("pieChart") + "<c:pieChart>" + ser(1, "T", kVal) + "</c:pieChart>";
  const std::string unnamed = "<c:pieChart>" + ser(0, "", kVal) + "</c:pieChart>";
  struct Case {
    std::string name;
    std::string part;
    std::string title;
  };
  const std::vector<Case> cases{
      {"kept automatic title", chart_space(one("pieChart"), kept), "S"},
      {"empty title element", chart_space(one("pieChart"), empty_title), "S"},
      {"empty title element keeps its style",
       chart_space(one("pieChart"),
                   "<c:title><c:txPr><a:p><a:pPr><a:defRPr sz=\"1400\"/></a:pPr></a:p></c:txPr></c:title>" + kept),
       "{text: S, fontSize: 14}"},
      {"a written title wins",
       chart_space(one("pieChart"),
                   "<c:title><c:tx><c:rich><a:p><a:r><a:t>Own</a:t></a:r></a:p></c:rich></c:tx></c:title>" + kept),
       "Own"},
      {"deleted automatic title", chart_space(one("pieChart"), empty_title + "<c:autoTitleDeleted val=\"1\"/>"),
       "absent"},
      {"a part silent on both", chart_space(one("pieChart")), "absent"},
      {"two series", chart_space(two, kept), "absent"},
      {"an unnamed series", chart_space(unnamed, kept), "absent"},
  };
  for (const Case& c : cases) {
    auto chart = convert_chart(c.part, kColors);
    ASSERT_TRUE(chart) << c.name;
    const YamlValue* title = chart->find("title");
    EXPECT_EQ(title ? flow(*title) : "absent", c.title) << c.name;
  }
}

TEST(PptdConvertChart, PercentStackedAreasCarryTheirOwnShares) {
  // Each percent-stacked group sums to 1 on its own; a plain line beside it keeps its values.
  auto val = [](std::initializer_list<const char*> v) { return "<c:val>" + num_cache(v) + "</c:val>"; };
  const std::string part = chart_space(
      "<c:areaChart><c:grouping val=\"percentStacked\"/>" + ser(0, "A", val({"1", "3"})) + ser(1, "B", val({"3", "1"})) +
      "</c:areaChart><c:lineChart><c:grouping val=\"standard\"/>" + ser(2, "L", val({"10", "20"})) + "</c:lineChart>");
  auto chart = convert_chart(part, kColors);
  ASSERT_TRUE(chart);
  EXPECT_EQ(flow(*chart->find("data")),
            "{cols: [category, A, B, L], rows: [[\"\", 0.25, 0.75, 10], [\"\", 0.75, 0.25, 20]]}");
}

TEST(PptdConvertChart, PercentStackedBarsCarryShares) {
  auto rows = [](const std::string& grouping, const std::string& after = "") {
    std::string bars = "<c:barChart>" + grouping + ser(0, "A", "<c:val>" + num_cache({"1", "3", "-1", "0"}) + "</c:val>") +
                       ser(1, "B", "<c:val>" + num_cache({"3", "", "3", "0"}) + "</c:val>") + "</c:barChart>";
    auto chart = convert_chart(chart_space(bars + after), kColors);
    return chart ? flow(*chart->find("data")->find("rows")) : "no chart";
  };
  struct Case {
    std::string name;
    std::string rows;
    std::string expected;
  };
  const std::string percent = "<c:grouping val=\"percentStacked\"/>";
  const std::vector<Case> cases{
      // Shares of the sum of absolute values; a missing value stays missing, a zero total leaves zeros.
      {"percent-stacked bars", rows(percent), "[[\"\", 0.25, 0.75], [\"\", 1, null], [\"\", -0.25, 0.75], [\"\", 0, 0]]"},
      {"stacked bars keep their values", rows("<c:grouping val=\"stacked\"/>"),
       "[[\"\", 1, 3], [\"\", 3, null], [\"\", -1, 3], [\"\", 0, 0]]"},
      {"a line beside percent-stacked bars keeps its values and stays out of the totals",
       rows(percent, "<c:lineChart>" + ser(2, "L", "<c:val>" + num_cache({"7"}) + "</c:val>") + "</c:lineChart>"),
       "[[\"\", 0.25, 0.75, 7], [\"\", 1, null, null], [\"\", -0.25, 0.75, null], [\"\", 0, 0, null]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rows, c.expected) << c.name;
}

TEST(PptdConvertChart, PercentStackedLabelsShowShares) {
  // The bars carry shares, so value labels read as percentages unless the deck gave a
  // percentage format; labels of plain stacks keep the deck's format.
  auto labels = [](const std::string& grouping, const std::string& series_labels, const std::string& chart_labels) {
    std::string bars = "<c:barChart>" + grouping + ser(0, "A", series_labels + kVal) + chart_labels + "</c:barChart>";
    auto chart = convert_chart(chart_space(bars), kColors);
    if (!chart) return std::string("no chart");
    const YamlValue* own = chart->find("series")->items().front().find("dataLabels");
    const YamlValue* wide = chart->find("dataLabels");
    return (own ? flow(*own) : "-") + " | " + (wide ? flow(*wide) : "-");
  };
  const std::string percent = "<c:grouping val=\"percentStacked\"/>";
  const std::string general = "<c:dLbls><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:showVal val=\"1\"/></c:dLbls>";
  const std::string tenths = "<c:dLbls><c:numFmt formatCode=\"0.0%\"/><c:showVal val=\"1\"/></c:dLbls>";
  struct Case {
    std::string name;
    std::string got;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"series labels of shares", labels(percent, general, ""),
       "{show: true, content: value, numberFormat: 0%} | {show: true, content: value, numberFormat: 0%}"},
      {"a percentage format of the deck's own is kept", labels(percent, tenths, ""),
       "{show: true, content: value, numberFormat: 0.0%} | {show: true, content: value, numberFormat: 0.0%}"},
      {"chart-wide labels only", labels(percent, "", "<c:dLbls><c:showVal val=\"1\"/></c:dLbls>"),
       "- | {show: true, content: value, numberFormat: 0%}"},
      {"a quoted percent sign is text, not a percentage",
       labels(percent, "<c:dLbls><c:numFmt formatCode=\"0&quot;%&quot;\"/><c:showVal val=\"1\"/></c:dLbls>", ""),
       "{show: true, content: value, numberFormat: 0%} | {show: true, content: value, numberFormat: 0%}"},
      {"a plain stack keeps the deck's format", labels("<c:grouping val=\"stacked\"/>", general, ""),
       "{show: true, content: value, numberFormat: General} | {show: true, content: value, numberFormat: General}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(PptdConvertChart, SeriesColoursGapsAndCombinedLabels) {
  const ThemeColors theme{{"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"accent3", "#A5A5A5"},
                          {"accent4", "#FFC000"}, {"accent5", "#5B9BD5"}, {"accent6", "#70AD47"}};
  auto key = [&](const std::string& plot_area, const char* name) {
    auto chart = convert_chart(chart_space(plot_area), theme);
    const YamlValue* v = chart ? chart->find(name) : nullptr;
    return v ? flow(*v) : std::string("absent");
  };
  auto fills = [&](const std::string& plot_area) {
    auto chart = convert_chart(chart_space(plot_area), theme);
    std::string out;
    for (const YamlValue& s : chart->find("series")->items()) {
      for (const char* k : {"fill", "lineColor", "width"}) {
        if (const YamlValue* v = s.find(k)) out += std::string(k) + "=" + flow(*v) + " ";
      }
    }
    return out;
  };
  // Series that name no colour take the accents in order, then the accents darker.
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += ser(i, "S" + std::to_string(i), i == 2 ? "<c:spPr>" + kRed + "</c:spPr>" + kVal : kVal);
  EXPECT_EQ(fills("<c:barChart>" + eight + "</c:barChart>"),
            "fill=$accent1 fill=$accent2 fill=#FF0000 fill=$accent4 fill=$accent5 fill=$accent6 fill=#264478 "
            "fill=#9E480E ");
  // A chart style of one accent runs from its shade to its tint; a grey style runs in greys.
  auto styled = [&](const std::string& style, const std::string& plot_area) {
    auto chart = convert_chart("<c:chartSpace>" + style + "<c:chart><c:plotArea>" + plot_area +
                                   "</c:plotArea></c:chart></c:chartSpace>",
                               theme);
    std::string out;
    for (const YamlValue& s : chart->find("series")->items()) out += flow(*s.find("fill")) + " ";
    return out;
  };
  const std::string three_bars = "<c:barChart>" + ser(0, "A", kVal) + ser(1, "B", kVal) + ser(2, "C", kVal) + "</c:barChart>";
  EXPECT_EQ(styled("<c:style val=\"4\"/>", "<c:barChart>" + ser(0, "A", kVal) + "</c:barChart>"), "$accent2 ");
  const std::string mono = styled("<c:style val=\"4\"/>", three_bars);
  EXPECT_EQ(mono.substr(mono.find(' ') + 1, mono.find(' ', mono.find(' ') + 1) - mono.find(' ')), "$accent2 ") << mono;
  EXPECT_EQ(styled("<c:style val=\"1\"/>", three_bars), "#4D4D4D #8C8C8C #CCCCCC ");
  EXPECT_EQ(styled("<c:style val=\"102\"/>", three_bars), "$accent1 $accent2 $accent3 ");
  // A line takes its outline's colour; one switched off shows its markers alone.
  EXPECT_EQ(fills("<c:lineChart>" + ser(0, "L", "<c:spPr><a:ln>" + kRed + "</a:ln></c:spPr>" + kVal) +
                  ser(1, "M", "<c:spPr><a:ln><a:noFill/></a:ln></c:spPr>" + kVal) + "</c:lineChart>"),
            "lineColor=#FF0000 width=1 lineColor=$accent2 width=0 ");
  EXPECT_EQ(fills("<c:radarChart>" + ser(0, "R", "<c:spPr><a:ln>" + kRed + "</a:ln></c:spPr>" + kVal) +
                  ser(1, "S", kVal) + "</c:radarChart>"),
            "lineColor=#FF0000 width=1 lineColor=$accent2 ");
  // Pie slices: a point's own fill, the others their accents; without varied colours the series'.
  const std::string three = "<c:val>" + testing::num_cache({"1", "2", "3"}) + "</c:val>";
  const std::string own = "<c:dPt><c:idx val=\"1\"/><c:spPr>" + kRed + "</c:spPr></c:dPt>";
  EXPECT_EQ(fills("<c:pieChart>" + ser(0, "P", own + three) + "</c:pieChart>"), "fill=[$accent1, #FF0000, $accent3] ");
  EXPECT_EQ(fills("<c:pieChart><c:varyColors val=\"0\"/>" + ser(0, "P", own + three) + "</c:pieChart>"),
            "fill=[$accent1, #FF0000, $accent1] ");

  // Clustered bars: the gap between categories is a share of one bar, the overlap
  // a share of one bar between neighbours: 150 and -20 over two bars.
  const std::string two = ser(0, "A", kVal) + ser(1, "B", kVal);
  const std::string gaps = "<c:gapWidth val=\"150\"/><c:overlap val=\"-20\"/>";
  EXPECT_EQ(key("<c:barChart>" + gaps + two + "</c:barChart>", "categoryGap"), "0.4054054054054054");
  EXPECT_EQ(key("<c:barChart>" + gaps + two + "</c:barChart>", "barGap"), "0.2");
  EXPECT_EQ(key("<c:barChart>" + gaps + two + "</c:barChart>", "barWidth"), "absent");
  // Stacked bars are one bar per category.
  EXPECT_EQ(key("<c:barChart><c:grouping val=\"stacked\"/>" + gaps + two + "</c:barChart>", "barWidth"), "0.4");

  // Percent-stacked bars beside a line: only the bars read as percentages.
  const std::string labels = "<c:dLbls><c:numFmt formatCode=\"General\"/><c:showVal val=\"1\"/></c:dLbls>";
  const std::string combo = "<c:barChart><c:grouping val=\"percentStacked\"/>" + two + labels + "</c:barChart>" +
                            "<c:lineChart>" + ser(2, "L", kVal) + "</c:lineChart>";
  EXPECT_EQ(key(combo, "dataLabels"), "{show: true, content: value, numberFormat: General}");
  auto chart = convert_chart(chart_space(combo), theme);
  ASSERT_TRUE(chart);
  const auto& series = chart->find("series")->items();
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(flow(*series[0].find("dataLabels")), "{show: true, content: value, numberFormat: 0%}");
  EXPECT_EQ(series[2].find("dataLabels"), nullptr);
}

TEST(PptdConvertChartAxes, AxisConversion) {
  struct Case {
    std::string name;
    std::string axis;
    std::string expected;
  };
  const std::string size12 = "<c:txPr><a:p><a:pPr><a:defRPr sz=\"1200\"/></a:pPr></a:p></c:txPr>";
  const std::vector<Case> cases{
      {"deleted", "<c:valAx><c:delete val=\"1\"/></c:valAx>", "{show: false}"},
      {"not deleted and nothing else", "<c:valAx><c:delete val=\"0\"/></c:valAx>", "absent"},
      {"label style replaces a hidden label", "<c:valAx><c:tickLblPos val=\"none\"/>" + size12 + "</c:valAx>",
       "{label: {fontSize: 12}}"},
      {"hidden label", "<c:valAx><c:tickLblPos val=\"none\"/></c:valAx>", "{label: false}"},
      {"grid line without spPr", "<c:valAx><c:majorGridlines/></c:valAx>", "{gridLine: true}"},
      {"grid line with noFill", "<c:valAx><c:majorGridlines><c:spPr><a:ln><a:noFill/></a:ln></c:spPr>"
                                "</c:majorGridlines></c:valAx>",
       "{gridLine: false}"},
      {"grid line without a colour", "<c:valAx><c:majorGridlines><c:spPr><a:ln w=\"9525\"/></c:spPr>"
                                     "</c:majorGridlines></c:valAx>",
       "{gridLine: true}"},
      {"axis spPr without ln", "<c:valAx><c:spPr>" + kRed + "</c:spPr></c:valAx>", "{axisLine: false}"},
      {"axis line with an arrow", "<c:valAx><c:spPr><a:ln>" + kRed +
                                      "<a:headEnd type=\"none\"/><a:tailEnd type=\"triangle\"/></a:ln></c:spPr></c:valAx>",
       "{axisLine: {style: solid, width: 1, color: #FF0000, arrow: true}}"},
      {"scaling and format", "<c:valAx><c:scaling><c:orientation val=\"minMax\"/><c:max val=\"1.5\"/><c:min val=\"0\"/>"
                             "</c:scaling><c:numFmt formatCode=\"0%\" sourceLinked=\"1\"/></c:valAx>",
       "{min: 0, max: 1.5, numberFormat: 0%}"},
      {"reversed categories", "<c:catAx><c:scaling><c:orientation val=\"maxMin\"/></c:scaling></c:catAx>",
       "{reverse: true}"},
      {"log scale counting down", "<c:valAx><c:scaling><c:logBase val=\"10\"/><c:orientation val=\"maxMin\"/>"
                                  "<c:min val=\"1\"/></c:scaling></c:valAx>",
       "{min: 1, reverse: true, logBase: 10}"},
      {"a log base the format does not allow", "<c:valAx><c:scaling><c:logBase val=\"1\"/></c:scaling></c:valAx>",
       "absent"},
      {"title", "<c:catAx><c:title><c:tx><c:rich><a:p><a:r><a:t>Region</a:t></a:r></a:p></c:rich></c:tx>"
                "</c:title></c:catAx>",
       "{title: Region}"},
  };
  for (const Case& c : cases) {
    XmlNode axis = xml(c.axis);
    EXPECT_EQ(flow(convert_axis(&axis, kColors)), c.expected) << c.name;
  }
  EXPECT_EQ(flow(convert_axis(nullptr, kColors)), "absent");
}

TEST(PptdConvertChartAxes, AxisSelection) {
  auto val_ax = [](int id, const char* pos, const char* title) {
    return "<c:valAx><c:axId val=\"" + std::to_string(id) + "\"/><c:axPos val=\"" + pos +
           "\"/><c:title><c:tx><c:rich><a:p><a:r><a:t>" + title + "</a:t></a:r></a:p></c:rich></c:tx></c:title>"
           "</c:valAx>";
  };
  auto ids = [](int a, int b) {
    return "<c:axId val=\"" + std::to_string(a) + "\"/><c:axId val=\"" + std::to_string(b) + "\"/>";
  };
  auto axis_keys = [](const std::string& part) {
    auto chart = convert_chart(part, kColors);
    if (!chart) return std::string("no chart");
    const YamlValue* x = chart->find("xAxis");
    const YamlValue* y = chart->find("yAxis");
    return "x=" + (x ? flow(*x) : "absent") + " y=" + (y ? flow(*y) : "absent");
  };
  const std::string cat = "<c:catAx><c:axId val=\"1\"/><c:axPos val=\"b\"/><c:title><c:tx><c:rich><a:p><a:r>"
                          "<a:t>C</a:t></a:r></a:p></c:rich></c:tx></c:title></c:catAx>";
  // Scatter: x from the bottom value axis, y from the element's second axId.
  EXPECT_EQ(axis_keys(chart_space(one("scatterChart", "", ids(5, 6)) + val_ax(6, "l", "Y") + val_ax(5, "b", "X"))),
            "x={title: X} y={title: Y}");
  // The only value axis on the right: the same mapping twice.
  EXPECT_EQ(axis_keys(chart_space(one("lineChart", "", ids(1, 2)) + cat + val_ax(2, "r", "R"))),
            "x={title: C} y=[{title: R}, {title: R}]");
  // No match for the second axId: the first value axis.
  EXPECT_EQ(axis_keys(chart_space(one("lineChart", "", ids(1, 9)) + cat + val_ax(2, "l", "A") + val_ax(3, "l", "B"))),
            "x={title: C} y={title: A}");
  // A line chart on a date axis has no x axis.
  EXPECT_EQ(axis_keys(chart_space(one("lineChart", "", ids(1, 2)) +
                                  "<c:dateAx><c:axId val=\"1\"/><c:delete val=\"1\"/></c:dateAx>" +
                                  val_ax(2, "l", "A"))),
            "x=absent y={title: A}");

  // Bar + line, the line on a right-side axis.
  std::string combo = chart_space("<c:barChart>" + ser(0, "Bars", kVal) + ids(1, 2) + "</c:barChart><c:lineChart>" +
                                  ser(1, "Line", kVal) + ids(3, 4) + "</c:lineChart>" + cat + val_ax(2, "l", "Left") +
                                  "<c:catAx><c:axId val=\"3\"/><c:delete val=\"1\"/></c:catAx>" +
                                  val_ax(4, "r", "Right"));
  EXPECT_EQ(axis_keys(combo), "x={title: C} y=[{title: Left}, {title: Right}]");
  auto chart = convert_chart(combo, kColors);
  ASSERT_TRUE(chart);
  EXPECT_EQ(flow(*chart->find("series")),
            "[{type: bar, encode: {x: category, y: Bars}, fill: $accent1}, {type: line, encode: {x: category, y: Line}, yAxisIndex: "
            "1}]");
  EXPECT_EQ(read_right_axis_id(*find_descendant(xml(combo), "plotArea")), std::optional<double>(4));
  // Two bar groups make a combination too; the secondary one's series go right.
  std::string two_bars = chart_space("<c:barChart><c:barDir val=\"bar\"/><c:gapWidth val=\"10\"/>" +
                                     ser(0, "P", kVal) + ids(1, 2) + "</c:barChart><c:barChart>" +
                                     ser(1, "Q", kVal) + ids(3, 4) + "</c:barChart>" + cat + val_ax(2, "l", "L") +
                                     val_ax(4, "r", "R"));
  EXPECT_EQ(settings(two_bars),
            "{elementType: chart, xAxis: {title: C}, yAxis: [{title: L}, {title: R}], categoryGap: 0.09090909090909091, "
            "title: C, legend: false}");
  EXPECT_EQ(flow(*convert_chart(two_bars, kColors)->find("series")),
            "[{type: bar, encode: {x: category, y: P}, fill: $accent1}, {type: bar, encode: {x: category, y: Q}, yAxisIndex: 1}]");
  // Outside a combination the right axis does not set yAxisIndex.
  EXPECT_EQ(flow(*convert_chart(chart_space(one("lineChart", "", ids(1, 2)) + cat + val_ax(2, "r", "R")), kColors)
                      ->find("series")),
            "[{type: line, encode: {x: category, y: S}, lineColor: $accent1}]");
}

TEST(PptdConvertChartAxes, Legend) {
  struct Case {
    std::string chart;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"<c:chart/>", "false"},
      {"<c:chart><c:legend/></c:chart>", "{show: true}"},
      {"<c:chart><c:legend><c:legendPos val=\"l\"/></c:legend></c:chart>", "{show: true, position: left}"},
      {"<c:chart><c:legend><c:legendPos val=\"t\"/></c:legend></c:chart>", "{show: true, position: top}"},
      {"<c:chart><c:legend><c:legendPos val=\"r\"/></c:legend></c:chart>", "{show: true, position: right}"},
      {"<c:chart><c:legend><c:legendPos val=\"b\"/></c:legend></c:chart>", "{show: true, position: bottom}"},
      {"<c:chart><c:legend><c:legendPos/></c:legend></c:chart>", "{show: true}"},
      {"<c:chart><c:legend><c:legendPos val=\"r\"/><c:txPr><a:p><a:pPr><a:defRPr sz=\"1000\">" + kRed +
           "</a:defRPr></a:pPr></a:p></c:txPr></c:legend></c:chart>",
       "{show: true, position: right, color: #FF0000, fontSize: 10}"},
  };
  for (const Case& c : cases) EXPECT_EQ(flow(convert_legend(xml(c.chart), kColors)), c.expected) << c.chart;
}

}  // namespace
}  // namespace pptd::convert::charts
