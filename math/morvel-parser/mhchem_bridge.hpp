#pragma once
// Entry into the chemistry driver used by \ce and \pu.

#include <string>
#include <string_view>

namespace morvel {

struct ChemOutcome {
  bool ok = false;
  std::string tex;               // TeX text on success
  bool unbalanced_brace = false; // the driver's unbalanced-brace failure
  std::string message;           // any other failure
};

// kind is "ce" or "pu".
ChemOutcome run_chemistry_driver(std::string_view kind, std::string_view text);

}  // namespace morvel
