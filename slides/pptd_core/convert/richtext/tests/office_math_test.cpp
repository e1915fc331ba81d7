#include <gtest/gtest.h>

#include "pptd_core/convert/richtext/office_math.hpp"

namespace pptd::convert::richtext {
namespace {

std::string tex_of(const std::string& xml) {
  auto node = parse_xml_part(xml);
  EXPECT_TRUE(node) << xml;
  return node ? omml_to_tex(*node) : std::string();
}

std::string r(const std::string& t) { return "<m:r><m:rPr/><m:t>" + t + "</m:t></m:r>"; }
std::string e(const std::string& inner) { return "<m:e>" + inner + "</m:e>"; }

TEST(PptdRichtextOfficeMath, ConstructsGiveTheirFixedForms) {
  struct Case {
    std::string xml, tex;
  } cases[] = {
      {"<a14:m><m:oMath><m:sSup>" + e(r("x")) + "<m:sup>" + r("2") + "</m:sup></m:sSup>" + r("+1") + "</m:oMath></a14:m>",
       "x^{2}+1"},
      {"<m:f><m:num><m:f><m:num>" + r("a") + "</m:num><m:den>" + r("b") + "</m:den></m:f></m:num><m:den>" + r("c") +
           "</m:den></m:f>",
       "\\frac{\\frac{a}{b}}{c}"},
      {"<m:rad><m:deg>" + r("3") + "</m:deg>" + e(r("x")) + "</m:rad>", "\\sqrt[3]{x}"},
      {"<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" + e(r("x")) + "</m:rad>", "\\sqrt{x}"},
      {"<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/></m:naryPr><m:sub>" + r("i=1") + "</m:sub><m:sup>" + r("n") +
           "</m:sup>" + e(r("i")) + "</m:nary>",
       "\\sum_{i=1}^{n}{i}"},
      {"<m:nary><m:sub/><m:sup/>" + e(r("f")) + "</m:nary>", "\\int{f}"},
      {"<m:nary><m:naryPr><m:chr m:val=\"\u222E\"/></m:naryPr>" + e(r("f")) + "</m:nary>", "\u222E{f}"},
      {"<m:sSup>" + e(r("x+1")) + "<m:sup>" + r("2") + "</m:sup></m:sSup>", "{x+1}^{2}"},
      {"<m:sSup>" + e(r("\U0001D465")) + "<m:sup>" + r("2") + "</m:sup></m:sSup>", "x^{2}"},
      {"<m:sSubSup>" + e(r("\u2211")) + "<m:sub>" + r("k") + "</m:sub><m:sup>" + r("n") + "</m:sup></m:sSubSup>",
       "\\sum_{k}^{n}"},
      {"<m:sSub>" + e(r("x2")) + "<m:sub>" + r("i") + "</m:sub></m:sSub>", "x2_{i}"},
      {"<m:d>" + e(r("a+b")) + "</m:d>", "(a+b)"},
      {"<m:d><m:dPr><m:begChr m:val=\"[\"/><m:endChr m:val=\"]\"/></m:dPr>" + e(r("a+b")) + e(r("c")) + "</m:d>",
       "[a+b]"},
      {"<m:d><m:dPr><m:begChr m:val=\"\"/></m:dPr>" + e(r("a")) + "</m:d>", "a)"},
      {"<m:limLow>" + e(r("lim")) + "<m:lim>" + r("n\u2192\u221E") + "</m:lim></m:limLow>", "lim_{n\u2192\u221E}"},
      {"<m:limUpp>" + e(r("x")) + "<m:lim>" + r("\u2192") + "</m:lim></m:limUpp>", "x^{\u2192}"},
      {"<m:acc><m:accPr><m:chr m:val=\"\u0302\"/></m:accPr>" + e(r("x")) + "</m:acc>", "x"},
      {"<m:func><m:fName>" + r("sin") + "</m:fName>" + e(r("x")) + "</m:func>", "sinx"},
      {"<m:oMath>" + r("\u210E\u2212\U0001D44E\U0001D467\u03B1") + "</m:oMath>", "h-az\u03B1"},
      {"<m:m><m:mr>" + e(r("a")) + e(r("b")) + "</m:mr><m:mr>" + e(r("c")) + e(r("d")) + "</m:mr></m:m>",
       "a & b \\\\ c & d"},
      {"<m:oMath/>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tex_of(c.xml), c.tex) << c.xml;
}

}  // namespace
}  // namespace pptd::convert::richtext
