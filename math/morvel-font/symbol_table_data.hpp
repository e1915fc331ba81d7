#pragma once
// The generated symbol table (symbol_table_data.cpp, made by generator/).

#include <cstddef>

#include "morvel-font/symbols.hpp"

namespace morvel {

extern const SymbolRecord kSymbolTable[];
extern const std::size_t kSymbolTableSize;

}  // namespace morvel
