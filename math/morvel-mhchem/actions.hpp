#pragma once
// The actions that the machines' transitions fire.

#include <string_view>

#include "morvel-mhchem/buffer.hpp"
#include "morvel-mhchem/chem_types.hpp"
#include "morvel-mhchem/data.hpp"

namespace morvel::mhchem {

class ChemRunner;

// The machine's own action of that name first, then the common one.
ChemResult<ChemList> run_action(ChemRunner& runner, std::string_view machine, ChemBuffer& buffer,
                                const PatternMatch& match, const ActionSpec& spec);

// The local actions of "pu", "pu-2", "pu-9,9" and "9,9"; nullopt when the
// machine has no local action of that name.
std::optional<ChemResult<ChemList>> run_unit_action(ChemRunner& runner, std::string_view machine,
                                                    ChemBuffer& buffer, const PatternMatch& match,
                                                    const ActionSpec& spec);

}  // namespace morvel::mhchem
