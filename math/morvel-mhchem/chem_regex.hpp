#pragma once
// Compiled regular expressions of the chemistry notation (ICU behind the header).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvel-mhchem/chem_types.hpp"

namespace morvel::mhchem {

struct RegexMatch {
  std::size_t begin = 0;  // byte offsets in the searched text
  std::size_t end = 0;
  std::vector<std::optional<std::string>> groups;  // [0] is the whole match; absent: took no part
};

class ChemRegex {
 public:
  // Compiles with "$" meaning the very end of the text (line feeds never
  // reach the patterns, they become spaces first); nullopt and the engine's
  // message on a syntax error.
  static std::optional<ChemRegex> compile(std::string_view pattern, std::string* error);

  // First match anywhere in the text.
  std::optional<RegexMatch> search(std::string_view text) const;
  // A match that starts exactly at `at` (a byte offset on a character boundary).
  std::optional<RegexMatch> match_at(std::string_view text, std::size_t at) const;
  // Every match replaced by `replacement` (taken literally).
  std::string replace_all(std::string_view text, std::string_view replacement) const;

  struct Impl;

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace morvel::mhchem
