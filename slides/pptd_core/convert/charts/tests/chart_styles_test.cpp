// Fills, outlines, text styles, titles and data labels of chart parts.

#include <gtest/gtest.h>

#include <functional>

#include "chart_test_support.hpp"
#include "pptd_core/convert/charts/chart_styles.hpp"

namespace pptd::convert::charts {
namespace {

using testing::flow;
using testing::xml;

const ThemeColors kColors{{"accent1", "#4472C4"}};
const std::string kRed = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
const std::string kBlue = "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>";
const std::string kGrad =
    "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"000000\"/></a:gs><a:gs pos=\"100000\">"
    "<a:srgbClr val=\"FFFFFF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill>";

struct Case {
  std::string name;
  std::string xml;
  std::function<std::optional<YamlValue>(const XmlNode&)> convert;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(flow(c.convert(xml(c.xml))), c.expected) << c.name;
}

auto fill = [](const XmlNode& n) { return convert_chart_fill(n, kColors); };
auto fill_value = [](const XmlNode& n) { return series_fill_value(n, kColors); };
auto line = [](const XmlNode& n) { return convert_chart_line(n.children, kColors); };
auto text_style = [](const XmlNode& n) { return read_chart_text_style(n, kColors); };
auto title = [](const XmlNode& n) { return convert_chart_title(n, kColors); };
auto labels = [](const XmlNode& n) { return convert_data_labels(n, kColors); };

TEST(PptdConvertChartStyles, FillsAndFillValues) {
  run({
      {"noFill wins over a gradient", "<c:spPr><a:noFill/>" + kGrad + "</c:spPr>", fill, "absent"},
      {"solid before gradient", "<c:spPr>" + kGrad + kRed + "</c:spPr>", fill, "{type: solid, color: #FF0000}"},
      {"gradient", "<c:spPr>" + kGrad + "</c:spPr>", fill,
       "{type: gradient, gradientType: linear, stops: [{position: 0, color: #000000}, {position: 1, color: "
       "#FFFFFF}], angle: 90}"},
      {"solid as a colour", "<c:spPr>" + kRed + "</c:spPr>", fill_value, "#FF0000"},
      {"theme colour stays a reference", "<c:spPr><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></c:spPr>",
       fill_value, "$accent1"},
      {"a gradient found below the outline", "<c:spPr><a:ln>" + kGrad + "</a:ln></c:spPr>", fill_value,
       "{type: gradient, gradientType: linear, stops: [{position: 0, color: #000000}, {position: 1, color: "
       "#FFFFFF}], angle: 90}"},
      {"nothing", "<c:spPr/>", fill_value, "absent"},
  });
}

TEST(PptdConvertChartStyles, Outlines) {
  run({
      {"width from EMU", "<c:spPr><a:ln w=\"9525\">" + kRed + "</a:ln></c:spPr>", line,
       "{style: solid, width: 0.75, color: #FF0000}"},
      {"no width is 1 point", "<c:spPr><a:ln>" + kRed + "</a:ln></c:spPr>", line,
       "{style: solid, width: 1, color: #FF0000}"},
      {"dash-dot is dot", "<c:spPr><a:ln>" + kRed + "<a:prstDash val=\"lgDashDot\"/></a:ln></c:spPr>", line,
       "{style: dot, width: 1, color: #FF0000}"},
      {"long dash is dash", "<c:spPr><a:ln>" + kRed + "<a:prstDash val=\"lgDash\"/></a:ln></c:spPr>", line,
       "{style: dash, width: 1, color: #FF0000}"},
      {"prstDash without val is solid", "<c:spPr><a:ln>" + kRed + "<a:prstDash/></a:ln></c:spPr>", line,
       "{style: solid, width: 1, color: #FF0000}"},
      {"empty val is dash", "<c:spPr><a:ln>" + kRed + "<a:prstDash val=\"\"/></a:ln></c:spPr>", line,
       "{style: dash, width: 1, color: #FF0000}"},
      {"noFill, even with a colour after it", "<c:spPr><a:ln><a:noFill/>" + kRed + "</a:ln></c:spPr>", line,
       "absent"},
      {"no colour", "<c:spPr><a:ln w=\"9525\"/></c:spPr>", line, "absent"},
      {"no ln", "<c:spPr>" + kRed + "</c:spPr>", line, "absent"},
  });
}

TEST(PptdConvertChartStyles, TextStylesAndTitles) {
  std::string run_props = "<a:rPr sz=\"1800\">" + kBlue + "</a:rPr>";
  run({
      {"rPr before defRPr",
       "<c:txPr><a:p><a:pPr><a:defRPr sz=\"900\"/></a:pPr><a:r>" + run_props + "</a:r></a:p></c:txPr>", text_style,
       "{color: #0000FF, fontSize: 18}"},
      {"defRPr size only", "<c:txPr><a:p><a:pPr><a:defRPr sz=\"1050\"/></a:pPr></a:p></c:txPr>", text_style,
       "{fontSize: 10.5}"},
      {"nothing to read", "<c:txPr><a:p><a:pPr><a:defRPr b=\"1\"/></a:pPr></a:p></c:txPr>", text_style, "absent"},
      {"two paragraphs",
       "<c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>A</a:t></a:r></a:p><a:p><a:r><a:t>B</a:t></a:r></a:p>"
       "</c:rich></c:tx></c:title></c:chart>",
       title, "\"A\\nB\""},
      {"runs joined, style from the run",
       "<c:chart><c:title><c:tx><c:rich><a:p><a:r>" + run_props + "<a:t>Sales </a:t></a:r><a:r><a:t>2024</a:t>"
       "</a:r></a:p></c:rich></c:tx></c:title></c:chart>",
       title, "{text: Sales 2024, color: #0000FF, fontSize: 18}"},
      {"paragraph defRPr without rPr",
       "<c:chart><c:title><c:tx><c:rich><a:p><a:pPr><a:defRPr sz=\"1400\"/></a:pPr><a:r><a:t>T</a:t></a:r></a:p>"
       "</c:rich></c:tx></c:title></c:chart>",
       title, "{text: T, fontSize: 14}"},
      {"text only in a cell cache",
       "<c:chart><c:title><c:tx><c:strRef><c:strCache><c:pt idx=\"0\"><c:v>X</c:v></c:pt></c:strCache></c:strRef>"
       "</c:tx></c:title></c:chart>",
       title, "absent"},
      {"the first axis title stands in",
       "<c:chart><c:plotArea><c:valAx><c:title><c:tx><c:rich><a:p><a:r><a:t>Axis</a:t></a:r></a:p></c:rich></c:tx>"
       "</c:title></c:valAx></c:plotArea></c:chart>",
       title, "Axis"},
      {"no title", "<c:chart/>", title, "absent"},
  });
  auto face = read_latin_typeface(xml("<c:txPr><a:p><a:pPr><a:defRPr><a:latin typeface=\"+mn-lt\"/></a:defRPr>"
                                      "</a:pPr></a:p></c:txPr>"));
  EXPECT_EQ(face, std::optional<std::string>("+mn-lt"));
  EXPECT_FALSE(read_latin_typeface(xml("<c:txPr><a:p><a:pPr><a:defRPr/></a:pPr></a:p></c:txPr>")));
}

TEST(PptdConvertChartStyles, DataLabels) {
  auto dl = [](const std::string& inner) { return "<c:ser><c:dLbls>" + inner + "</c:dLbls></c:ser>"; };
  run({
      {"value on, percent off", dl("<c:showVal val=\"1\"/><c:showPercent val=\"0\"/>"), labels,
       "{show: true, content: value}"},
      {"all four off",
       dl("<c:showVal val=\"0\"/><c:showPercent val=\"0\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/>"),
       labels, "{show: false}"},
      {"percent over category", dl("<c:showCatName val=\"true\"/><c:showPercent/>"), labels,
       "{show: true, content: percentage}"},
      {"series name shows without content", dl("<c:showSerName val=\"on\"/>"), labels, "{show: true}"},
      {"format only", dl("<c:numFmt formatCode=\"0%\" sourceLinked=\"0\"/>"), labels, "{numberFormat: 0%}"},
      {"text style appended",
       dl("<c:txPr><a:p><a:pPr><a:defRPr sz=\"900\">" + kRed + "</a:defRPr></a:pPr></a:p></c:txPr>"
          "<c:showVal val=\"1\"/>"),
       labels, "{show: true, content: value, color: #FF0000, fontSize: 9}"},
      {"other flag texts are off", dl("<c:showVal val=\"yes\"/>"), labels, "{show: false}"},
      {"empty", dl(""), labels, "{}"},
      {"none", "<c:ser/>", labels, "absent"},
  });
}

}  // namespace
}  // namespace pptd::convert::charts
