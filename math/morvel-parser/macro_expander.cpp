#include "morvel-parser/macro_expander.hpp"

#include <algorithm>

#include "morvel-parser/function_registry.hpp"

namespace morvel {

const MacroDefinition* MacroNamespace::find(const std::string& name) const {
  if (auto it = current_.find(name); it != current_.end()) return &it->second;
  if (base_)
    if (auto it = base_->find(name); it != base_->end()) return &it->second;
  return nullptr;
}

void MacroNamespace::begin_group() { undo_scopes_.emplace_back(); }

void MacroNamespace::end_group() {
  if (undo_scopes_.empty()) return;
  auto undo = std::move(undo_scopes_.back());
  undo_scopes_.pop_back();
  for (auto& [name, saved] : undo) {
    if (saved)
      current_[name] = std::move(*saved);
    else
      current_.erase(name);
  }
}

void MacroNamespace::define(const std::string& name, MacroDefinition def) {
  if (!undo_scopes_.empty()) {
    auto& top = undo_scopes_.back();
    if (top.find(name) == top.end()) {
      const MacroDefinition* previous = find(name);
      top.emplace(name, previous ? std::optional<MacroDefinition>(*previous) : std::nullopt);
    }
  }
  current_[name] = std::move(def);
}

void MacroNamespace::define_global(const std::string& name, MacroDefinition def) {
  for (auto& scope : undo_scopes_) scope.erase(name);
  // A later local redefinition in the innermost group must fall back to this value.
  if (!undo_scopes_.empty()) undo_scopes_.back().emplace(name, def);
  current_[name] = std::move(def);
}

MacroExpander::MacroExpander(std::string input, CategoryList categories)
    : lexer_(std::move(input), std::move(categories)) {}

const Token& MacroExpander::future_token() {
  if (stack_.empty()) stack_.push_back(lexer_.lex());
  return stack_.back();
}

Token MacroExpander::pop_token() {
  future_token();
  Token t = std::move(stack_.back());
  stack_.pop_back();
  return t;
}

void MacroExpander::consume_spaces() {
  while (future_token().text == " ") stack_.pop_back();
}

bool MacroExpander::is_expandable(const std::string& name) const {
  if (namespace_.find(name)) return true;
  const FunctionSpec* spec = lookup_function(name);
  return spec && !spec->primitive;
}

Status MacroExpander::count_expansion() {
  ++expansion_count_;
  if (expansion_count_ > kMaxExpand) return make_error(kTooManyExpansions);
  return Ok{};
}

Status MacroExpander::push_expansion(const TokenList& tokens) {
  expanded_tokens_ += tokens.size();
  if (expanded_tokens_ > kMaxExpandedTokens) return make_error(kTooManyExpansions);
  push_tokens(tokens);
  return Ok{};
}

std::uint32_t text_macro_arg_count(std::string_view text) {
  std::string stripped;
  stripped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') {
      ++i;
      continue;
    }
    stripped += text[i];
  }
  std::uint32_t k = 0;
  while (stripped.find("#" + std::to_string(k + 1)) != std::string::npos) ++k;
  return k;
}

TokenList lex_to_stack(std::string_view text) {
  TokenList tokens = lex_all(text);
  std::reverse(tokens.begin(), tokens.end());
  return tokens;
}

namespace {

// A decimal argument number, with an optional leading "+".
std::optional<std::uint64_t> read_arg_number(const std::string& text) {
  std::size_t i = 0;
  if (!text.empty() && text[0] == '+') i = 1;
  if (i >= text.size()) return std::nullopt;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (v > 1000000) return v;  // far above any argument count
    v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<TokenList> substitute_args(const TokenList& body, const std::vector<TokenList>& args,
                                         std::size_t limit) {
  // Work in reading order, then flip back to stack order.
  TokenList reading(body.rbegin(), body.rend());
  TokenList out;
  out.reserve(reading.size());
  for (std::size_t i = 0; i < reading.size(); ++i) {
    if (reading[i].text == "#" && i + 1 < reading.size()) {
      const Token& next = reading[i + 1];
      if (next.text == "#") {
        out.push_back(next);
        ++i;
        continue;
      }
      auto k = read_arg_number(next.text);
      if (k && *k >= 1 && *k <= args.size()) {
        const TokenList& arg = args[*k - 1];
        if (out.size() + arg.size() > limit) return std::nullopt;
        out.insert(out.end(), arg.rbegin(), arg.rend());
        ++i;
        continue;
      }
    }
    out.push_back(reading[i]);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Expected<bool> MacroExpander::expand_once() {
  Token top = pop_token();
  if (top.noexpand) {
    stack_.push_back(std::move(top));
    return false;
  }
  const MacroDefinition* def = namespace_.find(top.text);
  if (!def) {
    stack_.push_back(std::move(top));
    return false;
  }
  if (auto* fn = std::get_if<BuiltinMacro>(&def->value)) {
    MORVEL_CHECK(count_expansion());
    auto builtin = *fn;
    MORVEL_TRY(TokenList result, builtin(*this));
    MORVEL_CHECK(push_expansion(result));
    return true;
  }
  const auto [cp, len] = decode_utf8(top.text, 0);
  if (len == top.text.size()) {
    const std::uint8_t cat = lexer_.category_of(cp);
    if (cat != 0 && cat != kCatActive) {
      stack_.push_back(std::move(top));
      return false;
    }
  }
  TokenList body;
  std::uint32_t num_args = 0;
  if (auto text = def->text()) {
    num_args = text_macro_arg_count(*text);
    body = lex_to_stack(*text);
  } else {
    const auto& mt = std::get<MacroTokens>(def->value);
    body = mt.tokens;
    num_args = mt.num_args;
  }
  MORVEL_CHECK(count_expansion());
  if (num_args > 0) {
    MORVEL_TRY(auto args, consume_args(num_args));
    auto substituted = substitute_args(body, args, kMaxExpandedTokens);
    if (!substituted) return make_error(kTooManyExpansions);
    body = std::move(*substituted);
  }
  MORVEL_CHECK(push_expansion(body));
  return true;
}

Expected<ConsumedArg> MacroExpander::consume_arg(const std::optional<std::string>& delimiter) {
  if (!delimiter) consume_spaces();
  TokenList collected;
  Token start = pop_token();
  Token end = start;
  if (start.text == "}") return make_error("Extra }", start.loc);
  if (start.text == "EOF") return make_error("Unexpected end of input in a macro argument", start.loc);
  if (delimiter && start.text == *delimiter) return ConsumedArg{{}, start, start};
  int depth = 0;
  collected.push_back(start);
  if (start.text == "{") {
    depth = 1;
  } else if (!delimiter) {
    return ConsumedArg{collected, start, start};
  }
  for (;;) {
    if (!delimiter && depth == 0) break;
    Token t = pop_token();
    if (t.text == "EOF") return make_error("Unexpected end of input in a macro argument", t.loc);
    if (t.text == "{") {
      ++depth;
    } else if (t.text == "}") {
      if (depth == 0) return make_error("Extra }", t.loc);
      --depth;
    } else if (delimiter && depth == 0 && t.text == *delimiter) {
      end = std::move(t);
      break;
    }
    end = t;
    collected.push_back(std::move(t));
  }
  if (start.text == "{" && collected.size() >= 2 && collected.back().text == "}") {
    collected.pop_back();
    collected.erase(collected.begin());
  }
  std::reverse(collected.begin(), collected.end());
  return ConsumedArg{std::move(collected), std::move(start), std::move(end)};
}

Expected<std::vector<TokenList>> MacroExpander::consume_args(std::size_t n) {
  std::vector<TokenList> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    MORVEL_TRY(ConsumedArg arg, consume_arg());
    out.push_back(std::move(arg.tokens));
  }
  return out;
}

Expected<TokenList> MacroExpander::expand_tokens(TokenList tokens) {
  TokenList saved = std::move(stack_);
  stack_ = std::move(tokens);
  TokenList out;
  while (!stack_.empty()) {
    auto expanded = expand_once();
    if (!expanded) {
      stack_ = std::move(saved);
      return std::move(expanded).error();
    }
    if (!*expanded) {
      Token t = pop_token();
      if (t.text == "EOF") break;
      out.push_back(std::move(t));
    }
  }
  stack_ = std::move(saved);
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace morvel
