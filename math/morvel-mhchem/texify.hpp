#pragma once
// Output items to TeX text.

#include <cstddef>
#include <string>

#include "morvel-mhchem/chem_types.hpp"

namespace morvel::mhchem {

// Nested unit fractions repeat their parts four times each (\mathchoice), so
// the TeX can grow exponentially with the input; past this size the
// conversion stops, as the parser stops an expansion that grows without bound.
inline constexpr std::size_t kMaxTexBytes = std::size_t{1} << 20;
inline constexpr const char* kTexTooLarge =
    "Too many expansions: infinite loop or need to increase maxExpand setting";

// inner false: the top level, wrapped in braces unless empty or holding a
// first-level escape.
ChemResult<std::string> texify(const ChemList& items, bool inner);

}  // namespace morvel::mhchem
