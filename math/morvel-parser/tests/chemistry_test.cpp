// \ce and \pu through the parser: the expansion parses like the TeX derived
// by hand from the chemistry output tables.
#include <gtest/gtest.h>

#include "morvel-parser/node_dump.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

std::string dump(const std::string& formula) {
  auto result = parse_formula(formula);
  return result ? dump_nodes(*result) : "ERROR: " + result.error().message;
}

TEST(morvel_parser_Chemistry, ParsesLikeTheDerivedTex) {
  const struct {
    const char* formula;
    const char* tex;
  } cases[] = {
      {R"(\ce{H2O})", R"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"},
      {R"(\ce{SO4^2-})", R"({\mathrm{SO}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{2-}})"},
      {R"(\ce{2H2 + O2 -> 2H2O})",
       R"({2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}} {}+{} \mathrm{O}{\vphantom{X}}_{\smash[t]{2}})"
       R"(\xrightarrow{}2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"},
      {R"(\ce{^{227}_{90}Th+})",
       R"({{\vphantom{X}}^{\hphantom{227}}_{\hphantom{90}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{227}})"
       R"(_{\vphantom{2}\mathllap{\smash[t]{90}}}\mathrm{Th}{\vphantom{X}}^{+}})"},
      {R"(\ce{A <=>[x][y] B})", R"({\mathrm{A}\xrightleftharpoons[{\mathrm{y}}]{\mathrm{x}}\mathrm{B}})"},
      {R"(\ce{CH3-CH=CH2})",
       R"({\mathrm{CH}{\vphantom{X}}_{\smash[t]{3}}{-}\mathrm{CH}{=}\mathrm{CH}{\vphantom{X}}_{\smash[t]{2}}})"},
      {R"(\ce{Fe^{3+}})", R"({\mathrm{Fe}{\vphantom{X}}^{3+}})"},
      {R"(\ce{NaCl(aq)})", R"({\mathrm{NaCl}\mskip2mu (\mathrm{aq})})"},
      {R"(\pu{123 kJ/mol})", R"({123~\mathrm{kJ}/\mathrm{mol}})"},
      {R"(\pu{1.2e3 m/s^2})", R"({1.2\cdot 10^{3}~\mathrm{m}/\mathrm{s^{2}}})"},
      {R"(\pu{12345.6789})", R"({12\mkern2mu 345.6789})"},
      // a caret after a number or a command is an exponent (these gave
      // "10^^{3}", which the parser refuses), and a second exponent starts a
      // new unit instead of a double superscript
      {R"(\pu{5\cdot10^3 J})", R"({5~\mathrm{\cdot10^{3}}\mkern3mu \mathrm{J}})"},
      {R"(\pu{a10^3})", R"({\mathrm{a^{10}}\mathrm{^{3}}})"},
      {R"(\pu{1 \Omega^2})", R"({1~\mathrm{\Omega^{2}}})"},
      {R"(\pu{m^2^3})", R"({\mathrm{m^{2}}\mathrm{^{3}}})"},
      {R"(\pu{1 kg m2 s^-2})", R"({1~\mathrm{kg}\mkern3mu \mathrm{m^{2}}\mkern3mu \mathrm{s^{-2}}})"},
      // a first-level escape is not wrapped, so & and \\ reach the environment
      {R"(\begin{aligned}\ce{A &-> B \\ &-> C}\end{aligned})",
       R"(\begin{aligned}\mathrm{A}& \xrightarrow{}\mathrm{B}\\ & \xrightarrow{}\mathrm{C}\end{aligned})"},
  };
  for (const auto& c : cases) {
    const std::string got = dump(c.formula);
    EXPECT_EQ(got, dump(c.tex)) << c.formula;
    EXPECT_EQ(got.rfind("ERROR", 0), std::string::npos) << c.formula << ": " << got;
  }
}

TEST(morvel_parser_Chemistry, Arguments) {
  EXPECT_EQ(dump(R"(\ce{})"), dump(""));
  EXPECT_EQ(dump(R"(\ce{  })"), dump(""));
  EXPECT_EQ(dump(R"(\ce{ H2O })"), dump(R"(\ce{H2O})"));
  // The space the lexer dropped after \alpha comes back, so B stays apart.
  const std::string greek = dump(R"(\ce{A \alpha B})");
  EXPECT_NE(greek.find("mathord \"\\alpha\"\n        mathord \"B\""), std::string::npos) << greek;
  EXPECT_EQ(dump("\\ce{A \u2013 B}"), dump(R"(\ce{A - B})"));
  EXPECT_EQ(dump(R"(x\ce{A%comment
  -> B}y)"), dump(R"(x\ce{A -> B}y)"));
}

TEST(morvel_parser_Chemistry, Errors) {
  const struct {
    std::string formula, message;
  } cases[] = {
      {R"(\ce{A\bond{x}B})", R"(\ce: mhchem: Unknown bond (x))"},
      {R"(\ce{A$x\}$})", R"(\ce: extra close brace or missing open brace)"},
      {R"(\ce)", "Unexpected end of input in a macro argument"},
      {[] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\\ce{";
         s += "H";
         for (int i = 0; i < 300; ++i) s += "}";
         return s;
       }(),
       R"(\ce: mhchem: Recursion limit exceeded)"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.formula), "ERROR: " + c.message) << c.formula;
}

}  // namespace
}  // namespace morvel
