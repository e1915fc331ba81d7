// Expansion and nesting limits, and inputs that must not exhaust the stack.
#include <gtest/gtest.h>

#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void expect_error(const std::string& formula, const std::string& message) {
  auto result = parse_formula(formula);
  ASSERT_FALSE(result) << formula.substr(0, 60);
  EXPECT_EQ(result.error().message, message);
}

TEST(morvel_parser_Limits, ThousandExpansions) {
  EXPECT_TRUE(parse_formula("\\def\\a{}" + repeat("\\a", 1000)));
  expect_error("\\def\\a{}" + repeat("\\a", 1001), kTooManyExpansions);
  expect_error("\\def\\a{\\a}\\a", kTooManyExpansions);
}

// Few expansions can still multiply the input; that growth is bounded too.
TEST(morvel_parser_Limits, ExpansionGrowthIsBounded) {
  expect_error("\\def\\a{x}" + repeat("\\edef\\a{\\a\\a}", 40), kTooManyExpansions);
  expect_error("\\def\\b{xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx}"
               "\\def\\a#1{" + repeat("#1", 2000) + "}\\a{" + repeat("\\b", 100) + "}",
               kTooManyExpansions);
  EXPECT_TRUE(parse_formula("\\def\\a#1{#1#1}\\a{\\a{\\a{xy}}}"));
}

TEST(morvel_parser_Limits, NestingDepth) {
  EXPECT_TRUE(parse_formula(repeat("{", 511) + "x" + repeat("}", 511)));
  expect_error(repeat("{", 512) + "x" + repeat("}", 512), kRecursionLimit);
  EXPECT_TRUE(parse_formula(repeat("\\frac{", 511) + "x" + repeat("}{y}", 511)));
  expect_error(repeat("\\frac{", 512) + "x" + repeat("}{y}", 512), kRecursionLimit);
  EXPECT_TRUE(parse_formula(repeat("\\left(", 511) + "x" + repeat("\\right)", 511)));
  expect_error(repeat("\\left(", 512) + "x" + repeat("\\right)", 512), kRecursionLimit);
  EXPECT_TRUE(parse_formula(repeat("\\begin{matrix}", 200) + "x" + repeat("\\end{matrix}", 200)));
  expect_error(repeat("\\text{", 600) + repeat("}", 600), kRecursionLimit);
}

// Chains of commands that read their argument through no group (\tag, the
// \global and \long prefixes) are bounded instead of overflowing the stack.
TEST(morvel_parser_Limits, UngroupedChainsAreBounded) {
  EXPECT_TRUE(parse_formula(repeat("\\global", 300) + "\\def\\a{x}\\a"));
  for (const char* link : {"\\tag", "\\global", "\\long"}) expect_error(repeat(link, 20000) + "x", kRecursionLimit);
  expect_error(repeat("x^{", 600) + repeat("}", 600), kRecursionLimit);
  expect_error("\\sqrt\\sqrt x", "Got function '\\sqrt' with no arguments as argument to '\\sqrt'");
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// An alignat count asks for two columns per pair before any cell is read:
// counts no formula needs fail at once instead of allocating (or, from 2^63
// up, wrapping into a small number).
TEST(morvel_parser_Limits, AlignatColumnCountIsBounded) {
  EXPECT_TRUE(parse_formula("\\begin{alignat}{1000}a&=b\\end{alignat}").ok());
  for (const char* count : {"1001", "7777777", "77777777", "9223372036854775808", "9999999999999999999"}) {
    auto r = parse_formula(std::string("\\begin{alignat}{") + count + "}\\end{alignat}");
    ASSERT_FALSE(r.ok()) << count;
    EXPECT_EQ(r.error().message, std::string("Too many math columns: ") + count + " (at most 1000)");
  }
  // Too large for 64 bits reads as no count at all, as before.
  EXPECT_TRUE(parse_formula("\\begin{alignedat}{99999999999999999999}a&b\\end{alignedat}").ok());
}

}  // namespace
}  // namespace morvel
