// Reading a registered command's arguments and calling its handler.
#include <array>

#include "morvel-parser/parser.hpp"

namespace morvel {

namespace {

constexpr std::uint32_t kMaxFunctionNesting = 1024;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

// digits ("." digits)?, repeated with commas between.
bool is_number_list(std::string_view s) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t d0 = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == d0) return false;
    if (i < s.size() && s[i] == '.') {
      const std::size_t f0 = ++i;
      while (i < s.size() && is_digit(s[i])) ++i;
      if (i == f0) return false;
    }
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
  }
}

bool is_color_text(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] == '#') {
    const auto hex = s.substr(1);
    const std::size_t n = hex.size();
    return (n == 3 || n == 4 || n == 6 || n == 8) && all_of(hex, is_hex);
  }
  if (s.size() == 6 && all_of(s, is_hex)) return true;
  if (all_of(s, is_alpha)) return true;
  return is_number_list(s);
}

bool is_unicode_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto [cp, len] = decode_utf8(s, begin);
    if (!is_unicode_space(cp)) break;
    begin += len;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const auto [cp, len] = decode_utf8(s, i);
    i += len;
    if (!is_unicode_space(cp)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

Expected<std::optional<Token>> Parser::parse_string_group(bool optional) {
  MORVEL_TRY(std::optional<Token> arg, scan_argument(optional));
  if (!arg) return std::optional<Token>();
  std::string text;
  for (;;) {
    MORVEL_TRY(Token t, fetch());
    consume();
    if (t.text == "EOF") break;
    text += t.text;
  }
  return std::optional<Token>(make_token(std::move(text), arg->loc));
}

Status Parser::read_slot(const FunctionSpec& spec, const Token& func, std::size_t slot, bool optional,
                         bool index_absent, NodeList& args, OptArgs& optional_args) {
  std::optional<ArgType> type;
  if (spec.arg_types && slot < spec.arg_types->size())
    type = (*spec.arg_types)[slot];
  else if (spec.primitive)
    type = ArgType::primitive;
  if (spec.node_type == "sqrt" && slot == 1 && index_absent) type = ArgType::primitive;
  switch (type.value_or(ArgType::plain)) {
    case ArgType::math: return read_group_slot(optional, Mode::math, false, args, optional_args);
    case ArgType::text: return read_group_slot(optional, Mode::text, false, args, optional_args);
    case ArgType::hbox: return read_group_slot(optional, Mode::text, true, args, optional_args);
    case ArgType::plain: return read_group_slot(optional, std::nullopt, false, args, optional_args);
    case ArgType::primitive:
      if (optional) return read_group_slot(true, std::nullopt, false, args, optional_args);
      return read_primitive_slot(func, optional, args, optional_args);
    default: return read_string_slot(*type, optional, args, optional_args);
  }
}

namespace {

[[gnu::noinline]] void place(std::optional<ParseNode>&& node, bool optional, bool hbox, NodeList& args,
                             OptArgs& optional_args) {
  if (hbox && node) {
    const Mode group_mode = node->mode;
    NodeList body;
    body.push_back(std::move(*node));
    node = make_node(nodes::Styling{std::move(body), 1}, group_mode);
  }
  if (optional)
    optional_args.push_back(std::move(node));
  else
    args.push_back(std::move(*node));
}

}  // namespace

[[gnu::noinline]] Status Parser::read_group_slot(bool optional, std::optional<Mode> group_mode, bool hbox,
                                                 NodeList& args, OptArgs& optional_args) {
  auto group = parse_argument_group(optional, group_mode);
  if (!group) return std::move(group).error();
  place(std::move(*group), optional, hbox, args, optional_args);
  return Ok{};
}

[[gnu::noinline]] Status Parser::read_primitive_slot(const Token& func, bool optional, NodeList& args,
                                                     OptArgs& optional_args) {
  const std::string slot_name = "argument to '" + func.text + "'";
  auto group = parse_group(slot_name, std::nullopt);
  if (!group) return std::move(group).error();
  if (!*group) return make_error("Expected group as " + slot_name);
  place(std::move(*group), optional, false, args, optional_args);
  return Ok{};
}

[[gnu::noinline]] Status Parser::read_string_slot(ArgType type, bool optional, NodeList& args,
                                                  OptArgs& optional_args) {
  std::optional<ParseNode> result;
  switch (type) {
    case ArgType::color: {
      MORVEL_TRY(std::optional<Token> tok, parse_string_group(optional));
      if (tok) {
        std::string color = trim_unicode_space(tok->text);
        if (!is_color_text(color)) return make_error("Invalid color: '" + color + "'", tok->loc);
        if (color.size() == 6 && all_of(color, is_hex)) color = "#" + color;
        result = make_node(nodes::ColorToken{std::move(color)}, mode);
      }
      break;
    }
    case ArgType::size: {
      MORVEL_TRY(result, parse_size_group(optional));
      break;
    }
    case ArgType::url: {
      vec_map_set_u32(expander.lexer().categories(), '%', kCatActive);
      vec_map_set_u32(expander.lexer().categories(), '~', kCatOther);
      auto tok = parse_string_group(optional);
      vec_map_set_u32(expander.lexer().categories(), '%', kCatComment);
      vec_map_set_u32(expander.lexer().categories(), '~', kCatActive);
      if (!tok) return std::move(tok).error();
      if (*tok) result = make_node(nodes::Url{(*tok)->text}, mode);
      break;
    }
    default: {
      MORVEL_TRY(std::optional<Token> tok, parse_string_group(optional));
      if (tok) result = make_node(nodes::Raw{tok->text}, Mode::text);
      break;
    }
  }
  if (!optional && !result) return make_error("Expected group");
  place(std::move(result), optional, false, args, optional_args);
  return Ok{};
}

[[gnu::noinline]] Status Parser::check_placement(const FunctionSpec& spec, const Token& func,
                                                 const std::optional<std::string>& name) {
  if (name && *name != "atom" && !spec.allowed_in_argument)
    return make_error("Got function '" + func.text + "' with no arguments as " + *name, func.loc);
  if (mode == Mode::text && !spec.allowed_in_text)
    return make_error("Can't use function '" + func.text + "' in text mode", func.loc);
  if (mode == Mode::math && !spec.allowed_in_math)
    return make_error("Can't use function '" + func.text + "' in math mode", func.loc);
  if (func.text == "\\hspace") {
    expander.consume_spaces();
    if (expander.future_token().text == "*") expander.pop_token();
  }
  if (function_nesting_ >= kMaxFunctionNesting) return make_error(kRecursionLimit);
  return Ok{};
}

Expected<std::optional<ParseNode>> Parser::parse_function(const std::optional<std::string>& break_on_token_text,
                                                          const std::optional<std::string>& name) {
  MORVEL_CHECK(ensure_lookahead());
  const FunctionSpec* spec = lookup_function(lookahead->text);
  if (!spec) return std::optional<ParseNode>();
  const Token func = std::move(*lookahead);
  consume();
  Status placed = check_placement(*spec, func, name);
  if (!placed) return std::move(placed).error();
  ++function_nesting_;
  struct Unnest {
    std::uint32_t& n;
    ~Unnest() { --n; }
  } unnest{function_nesting_};

  NodeList args;
  OptArgs optional_args;
  const std::size_t total = std::size_t{spec->num_optional_args} + spec->num_args;
  for (std::size_t i = 0; i < total; ++i) {
    const bool optional = i < spec->num_optional_args;
    const bool index_absent = !optional_args.empty() && !optional_args[0].has_value();
    Status read = read_slot(*spec, func, i, optional, index_absent, args, optional_args);
    if (!read) return std::move(read).error();
  }
  return call_and_wrap(func, std::move(args), std::move(optional_args), break_on_token_text);
}

[[gnu::noinline]] Expected<std::optional<ParseNode>> Parser::call_and_wrap(
    const Token& func, NodeList args, OptArgs optional_args, const std::optional<std::string>& break_on_token_text) {
  MORVEL_TRY(ParseNode result,
             call_function(func.text, std::move(args), std::move(optional_args), func, break_on_token_text));
  return std::optional<ParseNode>(std::move(result));
}

Expected<ParseNode> Parser::call_function(const std::string& func_name, NodeList args, OptArgs optional_args,
                                          std::optional<Token> token,
                                          std::optional<std::string> break_on_token_text) {
  const FunctionSpec* spec = lookup_function(func_name);
  if (!spec || !spec->handler) return make_error("No function handler for " + func_name);
  FunctionContext ctx{func_name, *this, std::move(token), std::move(break_on_token_text)};
  return spec->handler(ctx, std::move(args), std::move(optional_args));
}

}  // namespace morvel
