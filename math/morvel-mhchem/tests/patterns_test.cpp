// Patterns at the front of the input: brace groups, amounts, formulas,
// states of aggregation, numbers and the plain expressions.
#include <gtest/gtest.h>

#include "morvel-mhchem/patterns.hpp"

namespace morvel::mhchem {
namespace {

// "no match", "ERROR <text>", or the value ("a|b" for a list) and "/ <remainder>".
std::string match(const std::string& pattern, const std::string& input) {
  auto m = match_pattern(load_chemistry_data().regex, pattern, input);
  if (!m) return "ERROR " + m.error().display();
  if (!*m) return "no match";
  std::string value;
  for (std::size_t i = 0; i < (*m)->texts.size(); ++i) value += (i ? "|" : "") + (*m)->texts[i];
  return ((*m)->is_list ? "[" + value + "]" : value) + " / " + std::string((*m)->remainder);
}

TEST(morvel_mhchem_Patterns, Table) {
  const struct {
    const char* pattern;
    const char* input;
    const char* expected;
  } cases[] = {
      // brace groups
      {"{(...)}", "{a{b}c}d", "a{b}c / d"},
      {"{(...)}", "{a}}", "a / }"},
      {"{(...)}", "{a", "no match"},
      {"{...}", "{a}b", "{a} / b"},
      {"\\x{}{}", "\\frac{a}{b}c", "\\frac{a}{b} / c"},
      {"\\x{}", "\\mathrm{a}b", "\\mathrm{a} / b"},
      {"^\\x{}", "^\\mathrm{a}b", "\\mathrm{a} / b"},
      {"_\\x{}{}", "_\\frac{1}{2}x", "\\frac{1}{2} / x"},
      {"\\frac{(...)}", "\\frac{a}{b}c", "[a|b] / c"},
      {"\\frac{(...)}", "\\frac{a}b", "no match"},
      {"\\underbrace{(...)}", "\\underbrace{x}_{y}", "[x|y] / "},
      {"\\color(...){(...)}2", "\\color\\red{x}", "[\\red|x] / "},
      {"\\color{(...)}{(...)}1", "\\color{red}{x}y", "[red|x] / y"},
      {"\\color{(...)}0", "\\color{red}x", "red / x"},
      {"$(...)$", "$x}$", "ERROR extra close brace or missing open brace"},
      {"\\frac{(...)}", "\\frac{a}{b}}", "[a|b] / }"},
      {"\\frac{(...)}", "\\frac{a}{}}b}", "[a|] / }b}"},
      {"${(...)}$", "${x}$y", "x / y"},
      {"^($...$)", "^$x$y", "$x$ / y"},
      {"[(...)]", "[a{]}b]c", "a{]}b / c"},
      // amounts
      {"amount", "2H2O", "2 / H2O"},
      {"amount", "$n$H2O", "$n$ / H2O"},
      {"amount", "$x^2$", "no match"},
      {"amount2", "0.5H2O", "0.5 / H2O"},
      {"amount", "(1/2)H", "(1/2) / H"},
      {"amount", "x Na", "x /  Na"},
      {"amount", "+ A", "no match"},
      // formulas
      {"formula$", "(aq)", "no match"},
      {"formula$", "ab+c", "a / b+c"},
      {"formula$", "2x", "2x / "},
      {"formula$", "H2O", "no match"},
      // states of aggregation
      {"state of aggregation $", "(aq) + B", "(aq) /  + B"},
      {"state of aggregation $", "(aq)B", "no match"},
      {"state of aggregation $", "($o$)B", "($o$) / B"},
      {"state of aggregation $", "(aq", "no match"},
      // numbers
      {"(-)(9.,9)(e)(99)", "1.2e3 m", "[|1.2||e||3] /  m"},
      {"(-)(9.,9)(e)(99)", "m", "no match"},
      {"(-)(9.,9)(e)(99)", "+-1(2) x 10^{5}", "[+-|1|(2)| x 10^|x|{5}] / "},
      {"(-)(9)^(-9)", "-2^3x", "[-|2|3] / x"},
      // plain expressions: one group, two groups, none
      {"^a", "^2+", "2 / +"},
      {"/", " / m", "/ / m"},
      {"->", "<=>> B", "<=>> /  B"},
      {"->", "\u2192B", "\u2192 / B"},
      {"letters", "\\alpha B", "\\alpha B / "},
      {"letters", "\\alphax", "no match"},
      {"- orbital overlap", "-sp)", "- / sp)"},
      {"operator", "-1", "- / 1"},
      {"operator", "-A", "no match"},
      {"space A", " $x", "  / $x"},
      {"d-oxidation$", "+ III", "+ III / "},
      {"^_", "^_2", "^ / _2"},
      {"\\ca", "\\ca5", "\\ca / 5"},
      {"1st-level escape", "\\\\ x", "\\\\ / x"},
      {"one lowercase greek letter $", "$\\alpha$", "$\\alpha$ / "},
      {"nope", "x", "ERROR mhchem: mhchem bug P: unknown pattern (nope)"},
  };
  for (const auto& c : cases) EXPECT_EQ(match(c.pattern, c.input), c.expected) << c.pattern << " on " << c.input;
}

TEST(morvel_mhchem_Patterns, FogWithoutEndNeverMatches) {
  FogSpec spec;
  spec.first.begin_included = "{";
  auto m = match_fog("{a}", spec);
  ASSERT_TRUE(m);
  EXPECT_FALSE(*m);
}

}  // namespace
}  // namespace morvel::mhchem

namespace morvel::mhchem {
namespace {

// The runner hands only UTF-8 to the patterns; other bytes still stay in range.
TEST(morvel_mhchem_Patterns, BytesThatAreNotUtf8StayInRange) {
  auto m = match_pattern(load_chemistry_data().regex, "else", "\xff\xff");
  ASSERT_TRUE(m && *m);
  EXPECT_LE((*m)->texts[0].size() + (*m)->remainder.size(), 3u + 2u);
}

}  // namespace
}  // namespace morvel::mhchem
