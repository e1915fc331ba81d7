#pragma once
// The chemistry driver: machine runs and the whole \ce / \pu conversion.

#include <string>
#include <string_view>

#include "morvel-mhchem/chem_types.hpp"
#include "morvel-mhchem/data.hpp"

namespace morvel::mhchem {

// Nested runs (arrow labels, braces, \ce inside \ce ...) deeper than this end
// the conversion instead of exhausting the stack.
inline constexpr int kMaxRunNesting = 256;
inline constexpr const char* kRunNestingMessage = "Recursion limit exceeded";

// Runs machines over texts; actions call back into it for nested runs.
class ChemRunner {
 public:
  ChemRunner(const MachineTable& machines, const RegexMap& regex) : machines_(machines), regex_(regex) {}

  ChemResult<ChemList> run(std::string_view input, std::string_view machine);
  const RegexMap& regex() const { return regex_; }

 private:
  const MachineTable& machines_;
  const RegexMap& regex_;
  int depth_ = 0;
};

// Line feeds become spaces, dashes and the minus sign "-", the ellipsis "...";
// bytes that are not UTF-8 become U+FFFD.
std::string normalize_chem_input(std::string_view input);

// mode is "ce" or "pu"; the built-in tables, loaded on first use.
ChemResult<std::string> mhchem_to_tex(std::string_view input, std::string_view mode);

}  // namespace morvel::mhchem
