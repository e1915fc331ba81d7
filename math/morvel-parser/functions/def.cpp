// \def and kin, \let, \futurelet and the \global/\long prefixes.
#include <array>

#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kGlobalMap = {{
    {"\\global", "\\global"},
    {"\\long", "\\\\globallong"},
    {"\\\\globallong", "\\\\globallong"},
    {"\\def", "\\gdef"},
    {"\\gdef", "\\gdef"},
    {"\\edef", "\\xdef"},
    {"\\xdef", "\\xdef"},
    {"\\let", "\\\\globallet"},
    {"\\futurelet", "\\\\globalfuture"},
}};

const std::string_view* global_form(const std::string& text) {
  for (const auto& [cmd, global] : kGlobalMap)
    if (cmd == text) return &global;
  return nullptr;
}

Expected<Token> pop_control_sequence(MacroExpander& ex) {
  Token name = ex.pop_token();
  static constexpr std::array<std::string_view, 9> kRejected = {"EOF", "\\", "{", "}", "$", "&", "#", "^", "_"};
  for (auto r : kRejected)
    if (name.text == r) return make_error("Expected a control sequence");
  return name;
}

void let_command(MacroExpander& ex, const std::string& name, Token token, bool global) {
  MacroDefinition def;
  if (const MacroDefinition* existing = ex.find_macro(token.text)) {
    def = *existing;
  } else {
    token.noexpand = true;
    def = MacroDefinition{MacroTokens{TokenList{std::move(token)}, 0}};
  }
  if (global)
    ex.define_macro_global(name, std::move(def));
  else
    ex.define_macro(name, std::move(def));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> global_prefix_map() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [cmd, global] : kGlobalMap) out.emplace_back(cmd, global);
  return out;
}

MORVEL_HANDLER(prefix_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  MORVEL_CHECK(p.consume_spaces());
  MORVEL_TRY(Token next, p.fetch());
  const std::string_view* mapped = global_form(next.text);
  if (!mapped) return make_error("Invalid token after macro prefix");
  if (ctx.func_name == "\\global" || ctx.func_name == "\\\\globallong") {
    p.consume();
    Token replaced = next;
    replaced.text = std::string(*mapped);
    p.expander.push_token(std::move(replaced));
  }
  MORVEL_TRY(std::optional<ParseNode> node, p.parse_function(std::nullopt, std::nullopt));
  if (!node) return make_error("Invalid token after macro prefix");
  return std::move(*node);
}

MORVEL_HANDLER(def_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  MacroExpander& ex = p.expander;
  MORVEL_TRY(Token name, pop_control_sequence(ex));
  std::uint32_t n = 0;
  bool insert_brace = false;
  for (;;) {
    if (ex.future_token().text == "{") break;
    Token t = ex.pop_token();
    if (t.text == "#") {
      if (ex.future_token().text == "{") {
        insert_brace = true;
        break;
      }
      Token number = ex.pop_token();
      std::string_view digits = number.text;
      if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
      bool numeric = !digits.empty() && digits.size() < 10;
      std::uint64_t k = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') numeric = false;
        else k = k * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (!numeric) return make_error("Invalid argument number \"" + number.text + "\"");
      if (k != n + 1) return make_error("Argument number \"" + std::to_string(k) + "\" out of order");
      ++n;
    } else if (t.text == "EOF") {
      return make_error("Expected a macro definition");
    }
  }
  MORVEL_TRY(ConsumedArg body, ex.consume_arg());
  TokenList tokens = std::move(body.tokens);
  if (insert_brace) tokens.push_back(make_token("{"));
  const std::string& cmd = ctx.func_name;
  if (cmd == "\\edef" || cmd == "\\xdef") {
    MORVEL_TRY(tokens, ex.expand_tokens(std::move(tokens)));
  }
  MacroDefinition def{MacroTokens{std::move(tokens), n}};
  if (cmd == "\\gdef" || cmd == "\\xdef")
    ex.define_macro_global(name.text, std::move(def));
  else
    ex.define_macro(name.text, std::move(def));
  return make_node(nodes::Internal{}, p.mode);
}

MORVEL_HANDLER(let_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  MacroExpander& ex = p.expander;
  MORVEL_TRY(Token name, pop_control_sequence(ex));
  ex.consume_spaces();
  Token token = ex.pop_token();
  if (token.text == "=") {
    token = ex.pop_token();
    if (token.text == " ") token = ex.pop_token();
  }
  let_command(ex, name.text, std::move(token), ctx.func_name == "\\\\globallet");
  return make_node(nodes::Internal{}, p.mode);
}

MORVEL_HANDLER(futurelet_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  MacroExpander& ex = p.expander;
  MORVEL_TRY(Token name, pop_control_sequence(ex));
  Token middle = ex.pop_token();
  Token target = ex.pop_token();
  let_command(ex, name.text, target, ctx.func_name == "\\\\globalfuture");
  ex.push_token(std::move(target));
  ex.push_token(std::move(middle));
  return make_node(nodes::Internal{}, p.mode);
}

}  // namespace morvel
