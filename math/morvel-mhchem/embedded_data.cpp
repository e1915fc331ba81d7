#include "morvel-mhchem/embedded_data.hpp"

#include "morvel_mhchem_blobs.hpp"

namespace morvel::mhchem {

std::string_view embedded_machines() {
  return {morvel_mhchem_machines, static_cast<std::size_t>(morvel_mhchem_machines_end - morvel_mhchem_machines)};
}

std::string_view embedded_patterns() {
  return {morvel_mhchem_patterns, static_cast<std::size_t>(morvel_mhchem_patterns_end - morvel_mhchem_patterns)};
}

}  // namespace morvel::mhchem
