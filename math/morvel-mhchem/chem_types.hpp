#pragma once
// Values of the chemistry conversion: output items, errors, pattern matches.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace morvel::mhchem {

struct ChemItem;
using ChemList = std::vector<ChemItem>;

// One named field of a record item: a text or a list of items.
struct ChemField {
  std::string name;
  bool is_list = false;
  std::string text;
  ChemList list;
};

// A text copied into the TeX verbatim, or a record named by its type_.
struct ChemItem {
  bool is_record = false;
  std::string text;  // the text, or the record's type_
  std::vector<ChemField> fields;

  static ChemItem of_text(std::string t) { return ChemItem{false, std::move(t), {}}; }
  static ChemItem record(std::string type) { return ChemItem{true, std::move(type), {}}; }
  ChemItem& with(std::string name, std::string value) {
    fields.push_back(ChemField{std::move(name), false, std::move(value), {}});
    return *this;
  }
  ChemItem& with_list(std::string name, ChemList value) {
    fields.push_back(ChemField{std::move(name), true, {}, std::move(value)});
    return *this;
  }
  const ChemField* field(std::string_view name) const {
    for (const auto& f : fields)
      if (f.name == name) return &f;
    return nullptr;
  }
};

struct ChemError {
  bool unbalanced_braces = false;
  std::string message;  // for Message errors

  static ChemError msg(std::string m) { return ChemError{false, std::move(m)}; }
  static ChemError unbalanced() { return ChemError{true, {}}; }
  // The text the user sees after "\ce: ".
  std::string display() const {
    return unbalanced_braces ? "extra close brace or missing open brace" : "mhchem: " + message;
  }
};

template <typename T>
using ChemResult = base::Expected<T, ChemError>;

// A successful match: one text, or a list of texts, and what follows it. The remainder
// is the tail of the matched input, never a copy: a long input is consumed from the
// front without being copied again at every step.
struct PatternMatch {
  bool is_list = false;
  std::vector<std::string> texts;  // one entry for a text match
  std::string_view remainder;

  static PatternMatch of_text(std::string t, std::string_view rest) { return PatternMatch{false, {std::move(t)}, rest}; }
  static PatternMatch of_list(std::vector<std::string> ts, std::string_view rest) {
    return PatternMatch{true, std::move(ts), rest};
  }
  // The texts joined with nothing between them.
  std::string match_text() const {
    std::string out;
    for (const auto& t : texts) out += t;
    return out;
  }
  std::optional<std::string> first_text() const {
    if (texts.empty()) return std::nullopt;
    return texts.front();
  }
};

using MatchResult = ChemResult<std::optional<PatternMatch>>;

}  // namespace morvel::mhchem
