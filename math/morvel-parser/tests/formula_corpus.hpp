#pragma once
// The real formulas the repository carries, for tests, sheets and benchmarks:
// testdata/math/formulas.txt holds one a line as ID, source, reference and TeX
// separated by tabs; empty lines and lines starting with '#' are skipped.

#include <fstream>
#include <string>
#include <vector>

namespace morvel {

struct CorpusFormula {
  std::string id;
  std::string tex;
};

// In file order; empty when the file cannot be read.
inline std::vector<CorpusFormula> read_formula_corpus() {
  std::vector<CorpusFormula> out;
  std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/testdata/math/formulas.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) at = line.find('\t', at) + 1;
    out.push_back({line.substr(0, line.find('\t')), line.substr(at)});
  }
  return out;
}

}  // namespace morvel
