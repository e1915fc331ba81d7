#pragma once
// Pattern matching at the front of the remaining chemistry input.

#include <string>
#include <string_view>

#include "morvel-mhchem/chem_types.hpp"
#include "morvel-mhchem/data.hpp"

namespace morvel::mhchem {

// One delimited group; literals may be empty. A regex field, when set, is
// used instead of its literal.
struct FogPart {
  std::string_view begin_excluded;
  std::string_view begin_included;
  const ChemRegex* begin_included_re = nullptr;
  std::string_view end_included;
  std::string_view end_excluded;
  const ChemRegex* end_excluded_re = nullptr;
};

struct FogSpec {
  FogPart first;
  bool has_second = false;
  FogPart second;
  bool combine = false;
};

// No match, a match, or UnbalancedBraces.
MatchResult match_fog(std::string_view input, const FogSpec& spec);

// The named pattern at the front of `input`: a code pattern, else the
// expression of that name in `regex`.
MatchResult match_pattern(const RegexMap& regex, std::string_view name, std::string_view input);

// Whether the name is one of the patterns implemented in code.
bool is_code_pattern(std::string_view name);

// The fixed expressions the actions use, compiled once per process.
const ChemRegex& fixed_regex(std::string_view pattern);

}  // namespace morvel::mhchem
