// Chemistry notation is not built yet; \ce and \pu fail cleanly.
#include "morvel-parser/mhchem_bridge.hpp"

namespace morvel {

ChemOutcome run_chemistry_driver(std::string_view, std::string_view) {
  ChemOutcome out;
  out.message = "chemistry notation is not available";
  return out;
}

}  // namespace morvel
