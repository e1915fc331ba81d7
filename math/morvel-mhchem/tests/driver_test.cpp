// Whole conversions: formula and unit text to the TeX the parser reads.
#include <gtest/gtest.h>

#include <thread>

#include "morvel-mhchem/driver.hpp"
#include "morvel-mhchem/texify.hpp"
#include "morvel-parser/mhchem_bridge.hpp"

namespace morvel::mhchem {
namespace {

std::string tex(const std::string& input, const char* mode = "ce") {
  auto out = mhchem_to_tex(input, mode);
  return out ? *out : "ERROR " + out.error().display();
}

// Derived by hand from the machines and the output tables.
TEST(morvel_mhchem_Driver, IssueExamples) {
  const struct {
    const char* mode;
    const char* input;
    const char* expected;
  } cases[] = {
      {"ce", "H2O", R"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"},
      {"ce", "SO4^2-", R"({\mathrm{SO}{\vphantom{X}}_{\smash[t]{4}}{\vphantom{X}}^{2-}})"},
      {"ce", "2H2 + O2 -> 2H2O",
       R"({2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}} {}+{} \mathrm{O}{\vphantom{X}}_{\smash[t]{2}})"
       R"(\xrightarrow{}2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"},
      {"ce", "^{227}_{90}Th+",
       R"({{\vphantom{X}}^{\hphantom{227}}_{\hphantom{90}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{227}})"
       R"(_{\vphantom{2}\mathllap{\smash[t]{90}}}\mathrm{Th}{\vphantom{X}}^{+}})"},
      {"ce", "A <=>[x][y] B", R"({\mathrm{A}\xrightleftharpoons[{\mathrm{y}}]{\mathrm{x}}\mathrm{B}})"},
      {"ce", "CH3-CH=CH2",
       R"({\mathrm{CH}{\vphantom{X}}_{\smash[t]{3}}{-}\mathrm{CH}{=}\mathrm{CH}{\vphantom{X}}_{\smash[t]{2}}})"},
      {"ce", "Fe^{3+}", R"({\mathrm{Fe}{\vphantom{X}}^{3+}})"},
      {"ce", "NaCl(aq)", R"({\mathrm{NaCl}\mskip2mu (\mathrm{aq})})"},
      {"pu", "123 kJ/mol", R"({123~\mathrm{kJ}/\mathrm{mol}})"},
      {"pu", "1.2e3 m/s^2", R"({1.2\cdot 10^{3}~\mathrm{m}/\mathrm{s^{2}}})"},
      {"pu", "12345.6789", R"({12\mkern2mu 345.6789})"},
  };
  for (const auto& c : cases) EXPECT_EQ(tex(c.input, c.mode), c.expected) << c.input;
}

// The notation's main features, one case each.
TEST(morvel_mhchem_Driver, FormulaFeatures) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      // oxidation state over the element (kv charge that reads as a roman numeral)
      {"Fe^{II}", R"({\mathrm{Fe}{\vphantom{X}}^{\mathrm{II}}})"},
      {"Fe^{+III}", R"({\mathrm{Fe}{\vphantom{X}}^{+\mathrm{III}}})"},
      // charge after a count: subscript first
      {"Hg2^2+", R"({\mathrm{Hg}{\vphantom{X}}_{\smash[t]{2}}{\vphantom{X}}^{2+}})"},
      // fraction amount, and a sign in front of it
      {"1/2H2O", R"({\mathchoice{\textstyle\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}\,)"
                 R"(\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"},
      // addition compound, states of aggregation as subscripts
      {"CuSO4.5H2O", R"({\mathrm{CuSO}{\vphantom{X}}_{\smash[t]{4}}\,{\cdot}\,5\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"},
      {"H2O(l)", R"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}\mskip2mu (\mathrm{l})})"},
      // bonds
      {"C#C", R"({\mathrm{C}{\equiv}\mathrm{C}})"},
      {"A\\bond{~=}B", R"({\mathrm{A}{\mathrlap{\raisebox{-.2em}{$-$}}\mathrlap{\raisebox{.2em}{$\tripledash$}}-}\mathrm{B}})"},
      // arrows with text and math labels, gas and precipitate
      {"A ->[H2O] B", R"({\mathrm{A}\xrightarrow{\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}}\mathrm{B}})"},
      {"A <- B", R"({\mathrm{A}\xleftarrow{}\mathrm{B}})"},
      {"A <-->B", R"({\mathrm{A}\xrightleftarrows{}\mathrm{B}})"},
      {"A <=>> B", R"({\mathrm{A}\xrightequilibrium{}\mathrm{B}})"},
      // text around an inline formula keeps its place
      {"A ->[{a $x$ b}] B", R"({\mathrm{A}\xrightarrow{{\text{a }x \text{ b}}}\mathrm{B}})"},
      {"A ->T[some text] B", R"({\mathrm{A}\xrightarrow{\text{some text}}\mathrm{B}})"},
      {"CO2 ^", R"({\mathrm{CO}{\vphantom{X}}_{\smash[t]{2}} \uparrow{} })"},
      // operators and comma lists
      {"A + B = C", R"({\mathrm{A} {}+{} \mathrm{B} {}={} \mathrm{C}})"},
      {"Na, K", R"({\mathrm{Na}{,}\mkern6mu \mathrm{K}})"},
      // escapes to math
      {"$x$ A", R"({x \,\mathrm{A}})"},
      {"\\alpha-Fe", R"({\mathrm{\alpha}\text{-}\mathrm{Fe}})"},
      {"& A \\\\ B", R"(& \mathrm{A}\\ \mathrm{B})"},
  };
  for (const auto& c : cases) EXPECT_EQ(tex(c.input), c.expected) << c.input;
}

TEST(morvel_mhchem_Driver, UnitFeatures) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"1234", "{1234}"},
      {"1234567,1234567", R"({1\mkern2mu 234\mkern2mu 567{,}123\mkern2mu 456\mkern2mu 7})"},
      {"-5", "{-5}"},
      {"+-5", R"({\pm 5})"},
      {"1.5 x 10^3 m", R"({1.5\times 10^{3}~\mathrm{m}})"},
      {"2*10^5", R"({2\cdot 10^{5}})"},
      {"10^5", R"({10^{5}})"},
      {"25 ^oC", R"({25~\mathrm{{}^{\circ}C}})"},
      {"25 \u00B0F", R"({25~\mathrm{{}^{\circ}F}})"},
      {"1 J//mol", R"({1~\mathchoice{\textstyle\frac{\mathrm{J}}{\mathrm{mol}}}{\frac{\mathrm{J}}{\mathrm{mol}}})"
                   R"({\frac{\mathrm{J}}{\mathrm{mol}}}{\frac{\mathrm{J}}{\mathrm{mol}}}})"},
      {"1 kg m s^-2", R"({1~\mathrm{kg}\mkern3mu \mathrm{m}\mkern3mu \mathrm{s^{-2}}})"},
      {"1 N*m", R"({1~\mathrm{N}\mkern1mu{\cdot}\mkern1mu \mathrm{m}})"},
      {"1 {kg}", R"({1~\mathrm{kg}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(tex(c.input, "pu"), c.expected) << c.input;
}

TEST(morvel_mhchem_Driver, TrimsAndAnswersEmpty) {
  EXPECT_EQ(tex(""), "");
  EXPECT_EQ(tex(" \u3000 "), "");
  EXPECT_EQ(tex(" H2O\u00A0"), tex("H2O"));
  EXPECT_EQ(tex("A\u2013B"), tex("A-B"));
  EXPECT_EQ(tex("A\u2212B"), tex("A-B"));
  EXPECT_EQ(tex("A\u2026"), tex("A..."));
  EXPECT_EQ(tex("A\n->B"), tex("A ->B"));
}

TEST(morvel_mhchem_Driver, Errors) {
  EXPECT_EQ(tex("A\\bond{x}B"), "ERROR mhchem: Unknown bond (x)");
  EXPECT_EQ(tex("A$a}$"), "ERROR extra close brace or missing open brace");
  EXPECT_EQ(tex("H2O", "xx"), "ERROR mhchem: unknown mhchem mode (expected ce|pu): xx");
}

// Each nested "//" repeats both parts four times: the TeX is bounded.
TEST(morvel_mhchem_Driver, NestedUnitFractionsAreBounded) {
  EXPECT_EQ(tex(std::string(18, '/') + "{", "pu").size(), 184287u);
  EXPECT_EQ(tex(std::string(51, '/') + "{", "pu"), std::string("ERROR mhchem: ") + kTexTooLarge);
}

TEST(morvel_mhchem_Driver, BridgeReportsBothKindsOfFailure) {
  auto ok = run_chemistry_driver("ce", "H2O");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.tex, tex("H2O"));
  auto brace = run_chemistry_driver("ce", "$x}$");
  EXPECT_FALSE(brace.ok);
  EXPECT_TRUE(brace.unbalanced_brace);
  auto bond = run_chemistry_driver("ce", "A\\bond{x}B");
  EXPECT_FALSE(bond.unbalanced_brace);
  EXPECT_EQ(bond.message, "Unknown bond (x)");
}

TEST(morvel_mhchem_Driver, ThreadsShareTheTables) {
  std::string a, b;
  std::thread t1([&] { a = tex("2H2 + O2 -> 2H2O"); });
  std::thread t2([&] { b = tex("2H2 + O2 -> 2H2O"); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(&load_chemistry_data(), &load_chemistry_data());
}

}  // namespace
}  // namespace morvel::mhchem

namespace {

// A unit's denominator is taken whole rather than a character at a time: what it
// gives must not change, braces, spaces and further slashes included.
TEST(MhchemDriver, DenominatorsTakenWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"J/{mol K}", R"({\mathrm{J}\,/\,\mathrm{mol}\mkern3mu \mathrm{K}})"},
      {"a/b/c", R"({\mathrm{a}\,/\,\mathrm{b}/\mathrm{c}})"},
      {"x/y z  w", R"({\mathrm{x}\,/\,\mathrm{y}\mkern3mu \mathrm{z}\mkern3mu \mkern3mu \mathrm{w}})"},
      {"a/{b", R"({\mathrm{a}/\mathrm{{b}})"},
      {"N/m^2 \u00b0C", R"({\mathrm{N}\,/\,\mathrm{m^{2}}\mkern3mu \mathrm{{}^{\circ}C}})"},
      {"1.2(3) m/s/s/s", R"({1.2(3)~\mathrm{m}\,/\,\mathrm{s}\,/\,\mathrm{s}/\mathrm{s}})"},
  };
  for (const auto& [input, expected] : cases) {
    auto out = morvel::mhchem::mhchem_to_tex(input, "pu");
    ASSERT_TRUE(out) << input;
    EXPECT_EQ(*out, expected) << input;
  }
}

}  // namespace
