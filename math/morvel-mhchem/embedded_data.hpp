#pragma once
// The JSON texts assembled into the library.

#include <string_view>

namespace morvel::mhchem {

std::string_view embedded_machines();
std::string_view embedded_patterns();

}  // namespace morvel::mhchem
