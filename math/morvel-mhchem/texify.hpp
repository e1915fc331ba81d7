#pragma once
// Output items to TeX text.

#include <string>

#include "morvel-mhchem/chem_types.hpp"

namespace morvel::mhchem {

// inner false: the top level, wrapped in braces unless empty or holding a
// first-level escape.
ChemResult<std::string> texify(const ChemList& items, bool inner);

}  // namespace morvel::mhchem
