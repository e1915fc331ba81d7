// TeX math formulas from slides are outside input: any bytes must parse or
// fail cleanly, and whatever parses must copy and dump.
#include <cstdint>
#include <string_view>

#include "morvel-parser/node_dump.hpp"
#include "morvel-parser/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = morvel::parse_formula(text);
  if (result) {
    morvel::NodeList copy;
    for (const auto& node : *result) copy.push_back(morvel::copy_node(node));
    if (morvel::dump_nodes(copy) != morvel::dump_nodes(*result)) __builtin_trap();
  } else if (result.error().message.empty()) {
    __builtin_trap();
  }
  return 0;
}
