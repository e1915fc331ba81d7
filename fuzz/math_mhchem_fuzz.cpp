// Bodies of \ce{...} and \pu{...} are outside input: any bytes must convert
// or fail with a message, through both machines.
#include <cstdint>
#include <string_view>

#include "morvel-mhchem/driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* mode : {"ce", "pu"}) {
    auto tex = morvel::mhchem::mhchem_to_tex(text, mode);
    if (!tex && tex.error().display().empty()) __builtin_trap();
  }
  return 0;
}
