#pragma once
// The built-in macros and the \newcommand family.

#include <string>
#include <vector>

#include "morvel-parser/macro_expander.hpp"

namespace morvel {

inline constexpr std::size_t kTextMacroCount = 267;
inline constexpr std::size_t kCodeMacroCount = 21;

// The text-macro names in table order (two names appear twice).
std::vector<std::string> builtin_macro_names();

// True when the name means something: a macro, a function, a symbol.
bool is_defined(MacroExpander& ex, const std::string& name);

Expected<TokenList> new_command(MacroExpander& ex, bool exists_ok, bool nonexists_ok);

}  // namespace morvel
