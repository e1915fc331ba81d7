#pragma once
// A value or the ParseError that ended the parse.

#include <utility>
#include <variant>

#include "morvel-parser/parse_node.hpp"

namespace morvel {

template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Expected(ParseError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const ParseError& error() const { return std::get<1>(v_); }
  ParseError take_error() { return std::move(std::get<1>(v_)); }

 private:
  std::variant<T, ParseError> v_;
};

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
  if (!MORVEL_CAT(try_, __LINE__)) return MORVEL_CAT(try_, __LINE__).take_error(); \
  var = std::move(*MORVEL_CAT(try_, __LINE__))
#define MORVEL_CHECK(expr)                                   \
  do {                                                       \
    auto morvel_check_ = (expr);                             \
    if (!morvel_check_) return morvel_check_.take_error();   \
  } while (0)
