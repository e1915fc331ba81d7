#pragma once
// The symbol table the parser reads symbols through.

#include "morvel-font/symbols.hpp"
