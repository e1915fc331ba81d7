#pragma once
// Tokens as the lexer hands them to the macro expander and the parser.

#include <cstdint>
#include <string>

#include "morvel-lexer/mode.hpp"

namespace morvel {

struct SourceLocation {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const SourceLocation&) const = default;
};

struct Token {
  std::string text;
  SourceLocation loc;
  bool noexpand = false;
  bool treat_as_relax = false;
};

inline Token make_token(std::string text, SourceLocation loc = {}) {
  return Token{std::move(text), loc, false, false};
}

}  // namespace morvel
