#pragma once
// Cuts one TeX formula into tokens, lazily, one per call. Never fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel-lexer/token.hpp"

namespace morvel {

// TeX category codes that change lexing; anything else is "other".
inline constexpr std::uint8_t kCatComment = 14;
inline constexpr std::uint8_t kCatActive = 13;
inline constexpr std::uint8_t kCatOther = 12;

using CategoryList = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// The categories every formula starts with: '%' comment, '~' active.
CategoryList default_categories();

// Replaces the category of an existing entry, else appends one.
void vec_map_set_u32(CategoryList& categories, std::uint32_t code_point, std::uint8_t category);

class Lexer {
 public:
  Lexer(std::string input, CategoryList categories);

  Token lex();

  const std::string& input() const { return input_; }
  std::uint64_t pos() const { return pos_; }
  CategoryList& categories() { return categories_; }
  const CategoryList& categories() const { return categories_; }
  // Category of a code point, or 0 when none is recorded.
  std::uint8_t category_of(std::uint32_t cp) const;

 private:
  Token lex_verb(std::size_t start);

  std::string input_;
  std::size_t pos_ = 0;
  CategoryList categories_;
};

// Decodes the code point at `pos`; returns it and its byte length (>= 1).
// Malformed bytes decode as themselves with length 1.
std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view s, std::size_t pos);
void append_utf8(std::string& out, std::uint32_t cp);

// Lexes a whole text with the default categories up to (not including) "EOF".
std::vector<Token> lex_all(std::string_view text);

}  // namespace morvel
