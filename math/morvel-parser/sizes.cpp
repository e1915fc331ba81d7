// TeX lengths written as command arguments.
#include <array>
#include <cstdlib>

#include "morvel-parser/parser.hpp"

namespace morvel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Whole-text match of: [-+]? *(?:$|\d+|\d+\.\d*|\.\d*) *[a-z]{0,2} *$
bool matches_token_run(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < n && s[i] == ' ') ++i;
  if (i == n) return true;
  if (is_digit(s[i])) {
    while (i < n && is_digit(s[i])) ++i;
    if (i < n && s[i] == '.') {
      ++i;
      while (i < n && is_digit(s[i])) ++i;
    }
  } else if (s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i;
  } else {
    return false;
  }
  while (i < n && s[i] == ' ') ++i;
  for (int k = 0; k < 2 && i < n && is_lower(s[i]); ++k) ++i;
  while (i < n && s[i] == ' ') ++i;
  return i == n;
}

struct SizeMatch {
  std::string sign;
  std::string number;
  std::string unit;
};

// Searches ([-+]?) *(\d+(?:\.\d*)?|\.\d+) *([a-z]{2}) anywhere in the text.
std::optional<SizeMatch> search_size(std::string_view s) {
  const std::size_t n = s.size();
  for (std::size_t start = 0; start < n; ++start) {
    std::size_t i = start;
    std::string sign;
    if (s[i] == '-' || s[i] == '+') sign = std::string(1, s[i++]);
    while (i < n && s[i] == ' ') ++i;
    const std::size_t num0 = i;
    if (i < n && is_digit(s[i])) {
      while (i < n && is_digit(s[i])) ++i;
      if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(s[i])) ++i;
      }
    } else if (i + 1 < n && s[i] == '.' && is_digit(s[i + 1])) {
      ++i;
      while (i < n && is_digit(s[i])) ++i;
    } else {
      continue;
    }
    const std::size_t num1 = i;
    while (i < n && s[i] == ' ') ++i;
    if (i + 1 < n && is_lower(s[i]) && is_lower(s[i + 1]))
      return SizeMatch{sign, std::string(s.substr(num0, num1 - num0)), std::string(s.substr(i, 2))};
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 15> kUnits = {"pt", "mm", "cm", "in", "bp", "pc", "dd", "cc",
                                                     "nd", "nc", "sp", "px", "ex", "em", "mu"};

}  // namespace

bool is_valid_unit(std::string_view unit) {
  for (auto u : kUnits)
    if (u == unit) return true;
  return false;
}

Expected<std::optional<ParseNode>> Parser::parse_size_group(bool optional) {
  expander.consume_spaces();
  std::string text;
  SourceLocation loc;
  if (!optional && expander.future_token().text != "{") {
    MORVEL_TRY(Token first, fetch());
    Token last = first;
    for (;;) {
      MORVEL_TRY(Token t, fetch());
      if (t.text == "EOF") break;
      std::string candidate = text + t.text;
      if (!matches_token_run(candidate)) break;
      text = std::move(candidate);
      last = t;
      consume();
    }
    if (text.empty()) return make_error("Invalid size: '" + first.text + "'", first.loc);
    loc = {first.loc.start, last.loc.end};
  } else {
    MORVEL_TRY(std::optional<Token> tok, parse_string_group(optional));
    if (!tok) return std::optional<ParseNode>();
    text = tok->text;
    loc = tok->loc;
  }
  bool is_blank = false;
  if (!optional && text.empty()) {
    text = "0pt";
    is_blank = true;
  }
  auto match = search_size(text);
  if (!match) return make_error("Invalid size: '" + text + "'", loc);
  const std::string number_text = match->sign + match->number;
  const double number = std::strtod(number_text.c_str(), nullptr);
  if (!is_valid_unit(match->unit)) return make_error("Invalid unit: '" + match->unit + "'", loc);
  return std::optional<ParseNode>(make_node(nodes::Size{Measurement{number, match->unit}, is_blank}, mode));
}

}  // namespace morvel
