#pragma once
// The process environment as a map, for code that takes its settings as one.

#include <map>
#include <string>

namespace base {

// Every NAME=value entry of this process's environment. A name given twice keeps its
// first value, the one getenv() returns.
std::map<std::string, std::string> processEnvironment();

}  // namespace base
