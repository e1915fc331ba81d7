#pragma once
// A value or the ParseError that ended the parse.

#include <utility>

#include "morvel-parser/parse_node.hpp"
#include "base/result.hpp"

namespace morvel {

template <typename T>
using Expected = base::Expected<T, ParseError>;

struct Ok {};
using Status = Expected<Ok>;

inline ParseError make_error(std::string message, std::optional<SourceLocation> loc = std::nullopt) {
  return ParseError{std::move(message), loc};
}

}  // namespace morvel

// Unwraps an Expected into `var`, or returns its error from the enclosing function.
#define MORVEL_CAT2(a, b) a##b
#define MORVEL_CAT(a, b) MORVEL_CAT2(a, b)
#define MORVEL_TRY(var, expr)                                              \
  auto MORVEL_CAT(try_, __LINE__) = (expr);                                \
  if (!MORVEL_CAT(try_, __LINE__)) return std::move(MORVEL_CAT(try_, __LINE__)).error(); \
  var = std::move(*MORVEL_CAT(try_, __LINE__))
#define MORVEL_CHECK(expr)                                   \
  do {                                                       \
    auto morvel_check_ = (expr);                             \
    if (!morvel_check_) return std::move(morvel_check_).error();   \
  } while (0)
