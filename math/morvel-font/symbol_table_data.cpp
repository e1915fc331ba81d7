// Partial table; replaced by the generator's output.
#include "morvel-font/symbol_table_data.hpp"

namespace morvel {

constexpr Mode M = Mode::math;
constexpr Mode T = Mode::text;

const SymbolRecord kSymbolTable[] = {
    {"\\equiv", "rel", M, false, 0x2261},
    {"=", "rel", M, false, 0x3D},
    {"\\rightarrow", "rel", M, false, 0x2192},
    {"\\to", "rel", M, false, 0x2192},
    {"+", "bin", M, false, 0x2B},
    {"-", "bin", M, false, 0x2212},
    {"\\alpha", "mathord", M, false, 0x3B1},
    {"\\nobreak", "spacing", M, false, 0xFFFFFFFF},
    {"\\allowbreak", "spacing", M, false, 0xFFFFFFFF},
    {" ", "spacing", T, false, 0xA0},
    {"0", "textord", M, false, 0x30},
    {"A", "mathord", M, false, 0x41},
    {"A", "textord", T, false, 0x41},
};
const std::size_t kSymbolTableSize = sizeof(kSymbolTable) / sizeof(kSymbolTable[0]);

}  // namespace morvel
