// Golden node dumps and error texts. Each file holds cases of the form
//   ### <formula>
//   <dump, or "ERROR: <message>[ @start..end]">
// Run with MORVEL_UPDATE_GOLDEN=1 to rewrite the files from the current output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "morvel-parser/node_dump.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

struct Case {
  std::string formula;
  std::string expected;
};

std::string render(const std::string& formula) {
  auto result = parse_formula(formula);
  if (result) return dump_nodes(*result);
  std::string out = "ERROR: " + result.error().message;
  if (result.error().loc)
    out += " @" + std::to_string(result.error().loc->start) + ".." + std::to_string(result.error().loc->end);
  return out + "\n";
}

std::vector<Case> read_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("### ", 0) == 0) {
      cases.push_back({line.substr(4), ""});
    } else if (!cases.empty()) {
      cases.back().expected += line + "\n";
    }
  }
  return cases;
}

class morvel_parser_Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(morvel_parser_Golden, MatchesFile) {
  const std::string path = std::string(VEXA_TEST_DIR) + "/golden/" + GetParam() + ".txt";
  auto cases = read_cases(path);
  ASSERT_FALSE(cases.empty()) << path;
  if (std::getenv("MORVEL_UPDATE_GOLDEN")) {
    std::ofstream out(path);
    for (const auto& c : cases) out << "### " << c.formula << "\n" << render(c.formula);
    return;
  }
  for (const auto& c : cases) EXPECT_EQ(render(c.formula), c.expected) << "formula: " << c.formula;
}

INSTANTIATE_TEST_SUITE_P(Files, morvel_parser_Golden,
                         ::testing::Values("core", "macros", "definitions", "groups_symbols", "functions",
                                           "environments", "cd_prooftree", "mended"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace morvel
