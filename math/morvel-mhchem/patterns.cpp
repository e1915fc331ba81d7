#include "morvel-mhchem/patterns.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace morvel::mhchem {

namespace {

std::size_t char_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

struct GroupEnd {
  std::size_t at = 0;   // where the end match starts
  std::size_t len = 0;  // its length
};

// One group of match_fog: the value and the remainder, or no match.
ChemResult<std::optional<std::pair<std::string, std::string_view>>> fog_one(std::string_view input, const FogPart& p) {
  using Out = std::optional<std::pair<std::string, std::string_view>>;
  if (input.substr(0, p.begin_excluded.size()) != p.begin_excluded) return Out{};
  const std::string_view t = input.substr(p.begin_excluded.size());
  std::size_t k = 0;
  if (p.begin_included_re) {
    auto m = p.begin_included_re->match_at(t, 0);
    if (!m) return Out{};
    k = m->end;
  } else {
    if (t.substr(0, p.begin_included.size()) != p.begin_included) return Out{};
    k = p.begin_included.size();
  }
  const bool included = !p.end_included.empty();
  const std::string_view end_literal = included ? p.end_included : p.end_excluded;
  const ChemRegex* end_re = included ? nullptr : p.end_excluded_re;
  if (!end_re && end_literal.empty()) return Out{};
  int depth = 0;
  for (std::size_t i = k; i < t.size();) {
    if (depth == 0) {
      std::optional<GroupEnd> end;
      if (end_re) {
        if (auto m = end_re->match_at(t, i)) end = GroupEnd{i, m->end - i};
      } else if (t.compare(i, end_literal.size(), end_literal) == 0) {
        end = GroupEnd{i, end_literal.size()};
      }
      if (end) {
        const std::size_t value_end = included ? end->at + end->len : end->at;
        return Out{std::pair{std::string(t.substr(0, value_end)), t.substr(end->at + end->len)}};
      }
    }
    if (t[i] == '}') {
      if (depth == 0) return ChemError::unbalanced();
      --depth;
    } else if (t[i] == '{') {
      ++depth;
    }
    i += char_length(static_cast<unsigned char>(t[i]));
  }
  return Out{};
}

MatchResult text_match(const RegexMatch& m, std::string_view input) {
  return std::optional<PatternMatch>(PatternMatch::of_text(*m.groups[0], input.substr(m.end)));
}

// (A) of the brace-group patterns: a command name and its opening brace.
const ChemRegex& command_open() {
  static const ChemRegex& re = fixed_regex("^\\\\[a-zA-Z]+\\{");
  return re;
}

FogPart part(std::string_view be, std::string_view bi, std::string_view ei, std::string_view ee) {
  return FogPart{be, bi, nullptr, ei, ee, nullptr};
}

FogSpec single(FogPart p) { return FogSpec{p, false, {}, false}; }

FogSpec two(FogPart p, FogPart q, bool combine) { return FogSpec{p, true, q, combine}; }

MatchResult amount(std::string_view input) {
  static const ChemRegex& amount_re = fixed_regex(
      "^(?:(?:(?:\\([+\\-]?[0-9]+\\/[0-9]+\\)|[+\\-]?(?:[0-9]+|\\$[a-z]\\$|[a-z])\\/[0-9]+|[+\\-]?[0-9]+[.,][0-9]+|"
      "[+\\-]?\\.[0-9]+|[+\\-]?[0-9]+)(?:[a-z](?=\\s*[A-Z]))?)|[+\\-]?[a-z](?=\\s*[A-Z])|\\+(?!\\s))");
  static const ChemRegex& dollar_re = fixed_regex(
      "^\\$(?:\\(?[+\\-]?(?:[0-9]*[a-z]?[+\\-])?[0-9]*[a-z](?:[+\\-][0-9]*[a-z]?)?\\)?|\\+|-)\\$$");
  if (auto m = amount_re.search(input)) return text_match(*m, input);
  auto fog = match_fog(input, single(part("", "$", "$", "")));
  if (!fog || !*fog) return fog;
  const std::string& text = (*fog)->texts.front();
  if (!dollar_re.search(text)) return std::optional<PatternMatch>{};
  return fog;
}

MatchResult formula(std::string_view input) {
  static const ChemRegex& aggregation_re = fixed_regex("^\\([a-z]+\\)$");
  static const ChemRegex& formula_re = fixed_regex(
      "^(?:[a-z]|(?:[0-9\\ \\+\\-\\,\\.\\(\\)]+[a-z])+[0-9\\ \\+\\-\\,\\.\\(\\)]*|"
      "(?:[a-z][0-9\\ \\+\\-\\,\\.\\(\\)]+)+[a-z]?)");
  if (aggregation_re.search(input)) return std::optional<PatternMatch>{};
  if (auto m = formula_re.search(input)) return text_match(*m, input);
  return std::optional<PatternMatch>{};
}

MatchResult state_of_aggregation(std::string_view input) {
  static const ChemRegex& open_re = fixed_regex("^\\([a-z]{1,3}(?=[\\),])");
  static const ChemRegex& after_re = fixed_regex("^($|[\\s,;\\)\\]\\}])");
  static const ChemRegex& crystal_re = fixed_regex("^(?:\\((?:\\\\ca\\s?)?\\$[amothc]\\$\\))");
  FogPart p = part("", "", ")", "");
  p.begin_included_re = &open_re;
  auto fog = match_fog(input, single(p));
  if (!fog) return fog;
  if (*fog && after_re.search((*fog)->remainder)) return fog;
  if (auto m = crystal_re.search(input)) return text_match(*m, input);
  return std::optional<PatternMatch>{};
}

MatchResult number_groups(std::string_view input, const ChemRegex& re, int groups) {
  auto m = re.search(input);
  if (!m || m->end == m->begin) return std::optional<PatternMatch>{};
  std::vector<std::string> texts;
  for (int g = 1; g <= groups; ++g) {
    const auto& group = m->groups[static_cast<std::size_t>(g)];
    texts.push_back(group ? *group : std::string());
  }
  return std::optional<PatternMatch>(PatternMatch::of_list(std::move(texts), input.substr(m->end)));
}

MatchResult enumber(std::string_view input) {
  static const ChemRegex& re = fixed_regex(
      "^(\\+\\-|\\+\\/\\-|\\+|\\-|\\\\pm\\s?)?([0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\\.[0-9]+))?"
      "(\\((?:[0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\\.[0-9]+))\\))?"
      "(?:([eE]|\\s*(\\*|x|\\\\times|\\x{00D7})\\s*10\\^)([+\\-]?[0-9]+|\\{[+\\-]?[0-9]+\\}))?");
  return number_groups(input, re, 6);
}

MatchResult number_power(std::string_view input) {
  static const ChemRegex& re = fixed_regex(
      "^(\\+\\-|\\+\\/\\-|\\+|\\-|\\\\pm\\s?)?([0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\\.[0-9]+)?)\\^"
      "([+\\-]?[0-9]+|\\{[+\\-]?[0-9]+\\})");
  return number_groups(input, re, 3);
}

using CodePattern = MatchResult (*)(std::string_view);

template <const char* BE, const char* BI, const char* EI, const char* EE>
MatchResult fog_text(std::string_view input) {
  return match_fog(input, single(part(BE, BI, EI, EE)));
}

// Command groups: an optional prefix, then (A) up to the closing brace.
template <const char* BE, bool Second>
MatchResult command_group(std::string_view input) {
  FogPart p = part(BE, "", "}", "");
  p.begin_included_re = &command_open();
  if (!Second) return match_fog(input, single(p));
  return match_fog(input, two(p, part("", "{", "}", ""), true));
}

template <const char* BE, const char* EE>
MatchResult two_args(std::string_view input) {
  return match_fog(input, two(part(BE, "", "", EE), part("{", "", "", "}"), false));
}

MatchResult color_named(std::string_view input) {
  static const ChemRegex& brace_ahead = fixed_regex("^(?=\\{)");
  FogPart p = part("\\color", "\\", "", "");
  p.end_excluded_re = &brace_ahead;
  return match_fog(input, two(p, part("{", "", "", "}"), false));
}

constexpr char kNone[] = "";
constexpr char kCaret[] = "^";
constexpr char kUnder[] = "_";
constexpr char kOpen[] = "{";
constexpr char kClose[] = "}";
constexpr char kDollar[] = "$";
constexpr char kBracket[] = "[";
constexpr char kCloseBracket[] = "]";
constexpr char kCaretOpen[] = "^{";
constexpr char kUnderOpen[] = "_{";
constexpr char kDollarOpen[] = "${";
constexpr char kCloseDollar[] = "}$";
constexpr char kCe[] = "\\ce{";
constexpr char kBond[] = "\\bond{";
constexpr char kColor[] = "\\color{";
constexpr char kFrac[] = "\\frac{";
constexpr char kOverset[] = "\\overset{";
constexpr char kUnderset[] = "\\underset{";
constexpr char kUnderbrace[] = "\\underbrace{";
constexpr char kCloseUnder[] = "}_";

const std::unordered_map<std::string_view, CodePattern>& code_patterns() {
  static const std::unordered_map<std::string_view, CodePattern> table = {
      {"\\x{}", command_group<kNone, false>},
      {"^\\x{}", command_group<kCaret, false>},
      {"_\\x{}", command_group<kUnder, false>},
      {"\\x{}{}", command_group<kNone, true>},
      {"^\\x{}{}", command_group<kCaret, true>},
      {"_\\x{}{}", command_group<kUnder, true>},
      {"{...}", fog_text<kNone, kOpen, kClose, kNone>},
      {"$...$", fog_text<kNone, kDollar, kDollar, kNone>},
      {"^($...$)", fog_text<kCaret, kDollar, kDollar, kNone>},
      {"_($...$)", fog_text<kUnder, kDollar, kDollar, kNone>},
      {"{(...)}", fog_text<kOpen, kNone, kNone, kClose>},
      {"$(...)$", fog_text<kDollar, kNone, kNone, kDollar>},
      {"[(...)]", fog_text<kBracket, kNone, kNone, kCloseBracket>},
      {"^{(...)}", fog_text<kCaretOpen, kNone, kNone, kClose>},
      {"_{(...)}", fog_text<kUnderOpen, kNone, kNone, kClose>},
      {"${(...)}$", fog_text<kDollarOpen, kNone, kNone, kCloseDollar>},
      {"\\ce{(...)}", fog_text<kCe, kNone, kNone, kClose>},
      {"\\bond{(...)}", fog_text<kBond, kNone, kNone, kClose>},
      {"\\color{(...)}0", fog_text<kColor, kNone, kNone, kClose>},
      {"\\frac{(...)}", two_args<kFrac, kClose>},
      {"\\overset{(...)}", two_args<kOverset, kClose>},
      {"\\underset{(...)}", two_args<kUnderset, kClose>},
      {"\\underbrace{(...)}", two_args<kUnderbrace, kCloseUnder>},
      {"\\color{(...)}{(...)}1", two_args<kColor, kClose>},
      {"\\color(...){(...)}2", color_named},
      {"amount", amount},
      {"amount2", amount},
      {"formula$", formula},
      {"state of aggregation $", state_of_aggregation},
      {"(-)(9.,9)(e)(99)", enumber},
      {"(-)(9)^(-9)", number_power},
  };
  return table;
}

}  // namespace

const ChemRegex& fixed_regex(std::string_view pattern) {
  static std::mutex mutex;
  static auto* cache = new std::unordered_map<std::string, std::unique_ptr<ChemRegex>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache->find(std::string(pattern));
  if (it != cache->end()) return *it->second;
  std::string error;
  auto compiled = ChemRegex::compile(pattern, &error);
  if (!compiled) {
    std::fprintf(stderr, "mhchem static data must parse and compile: regex compile %.*s: %s\n",
                 static_cast<int>(pattern.size()), pattern.data(), error.c_str());
    std::abort();
  }
  return *cache->emplace(std::string(pattern), std::make_unique<ChemRegex>(std::move(*compiled))).first->second;
}

bool is_code_pattern(std::string_view name) { return code_patterns().count(name) > 0; }

MatchResult match_fog(std::string_view input, const FogSpec& spec) {
  auto first = fog_one(input, spec.first);
  if (!first) return std::move(first).error();
  if (!*first) return std::optional<PatternMatch>{};
  auto [value, rest] = std::move(**first);
  if (!spec.has_second) return std::optional<PatternMatch>(PatternMatch::of_text(std::move(value), rest));
  auto second = fog_one(rest, spec.second);
  if (!second) return std::move(second).error();
  if (!*second) return std::optional<PatternMatch>{};
  auto [value2, rest2] = std::move(**second);
  if (spec.combine)
    return std::optional<PatternMatch>(PatternMatch::of_text(value + value2, rest2));
  return std::optional<PatternMatch>(PatternMatch::of_list({std::move(value), std::move(value2)}, rest2));
}

MatchResult match_pattern(const RegexMap& regex, std::string_view name, std::string_view input) {
  const auto& code = code_patterns();
  if (auto it = code.find(name); it != code.end()) return it->second(input);
  auto it = regex.find(name);
  if (it == regex.end()) return ChemError::msg("mhchem bug P: unknown pattern (" + std::string(name) + ")");
  auto m = it->second.search(input);
  if (!m) return std::optional<PatternMatch>{};
  const std::string_view rest = input.substr(m->end);
  const auto group = [&](std::size_t g) -> const std::optional<std::string>* {
    return g < m->groups.size() ? &m->groups[g] : nullptr;
  };
  const auto* g1 = group(1);
  const auto* g2 = group(2);
  if (g2 && *g2 && !(*g2)->empty())
    return std::optional<PatternMatch>(
        PatternMatch::of_list({g1 && *g1 ? **g1 : std::string(), **g2}, rest));
  if (g1 && *g1) return std::optional<PatternMatch>(PatternMatch::of_text(**g1, rest));
  return std::optional<PatternMatch>(PatternMatch::of_text(*m->groups[0], rest));
}

}  // namespace morvel::mhchem
