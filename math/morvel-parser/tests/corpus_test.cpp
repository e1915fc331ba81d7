// Real formulas from slides and papers parse.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

TEST(morvel_parser_Corpus, RealFormulasParse) {
  std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/testdata/math/formulas.txt");
  ASSERT_TRUE(in);
  // Commands and environments outside the supported set.
  const std::map<std::string, std::string> unsupported = {
      {"F011", "Undefined control sequence: \\mbox"},   {"F015", "Undefined control sequence: \\mbox"},
      {"F123", "No such environment: flalign"},          {"F129", "Undefined control sequence: \\hdotsfor"},
      {"F147", "Undefined control sequence: \\sideset"}, {"F149", "Undefined control sequence: \\iiiint"},
  };
  std::string line;
  int parsed = 0, chemistry = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string id = line.substr(0, line.find('\t'));
    std::size_t tex_at = 0;
    for (int field = 0; field < 3; ++field) tex_at = line.find('\t', tex_at) + 1;
    const std::string tex = line.substr(tex_at);
    auto result = parse_formula(tex);
    if (tex.find("\\ce{") != std::string::npos || tex.find("\\pu{") != std::string::npos) ++chemistry;
    if (auto it = unsupported.find(id); it != unsupported.end()) {
      ASSERT_FALSE(result) << id;
      EXPECT_EQ(result.error().message, it->second) << id;
      continue;
    }
    EXPECT_TRUE(result) << id << ": " << tex << "\n  " << (result ? "" : result.error().message);
    ++parsed;
  }
  EXPECT_EQ(parsed, 104);
  EXPECT_EQ(chemistry, 35);
}

}  // namespace
}  // namespace morvel
