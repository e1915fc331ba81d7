#include "morvel-parser/parser.hpp"

#include <algorithm>

namespace morvel {

namespace {

bool ends_expression(const std::string& text) {
  return text == "&" || text == "}" || text == "\\end" || text == "\\right" || text == "\\endgroup";
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decode_utf8(s, i).second) ++n;
  return n;
}

}  // namespace

Parser::Parser(std::string_view text) : expander(std::string(text), default_categories()) {}

Expected<NodeList> parse_formula(std::string_view text) {
  Parser parser(text);
  install_builtin_macros(parser.expander);
  parser.expander.begin_macro_group();
  parser.depth = 1;
  MORVEL_TRY(NodeList body, parser.parse_expression(false, std::nullopt));
  parser.depth = 0;
  MORVEL_CHECK(parser.expect_token("EOF", true));
  parser.expander.end_macro_group();
  return body;
}

Status Parser::ensure_lookahead() {
  if (lookahead) return Ok{};
  for (;;) {
    auto expanded = expander.expand_once();
    if (!expanded) return std::move(expanded).error();
    if (!*expanded) break;
  }
  lookahead = expander.pop_token();
  if (lookahead->treat_as_relax) lookahead->text = "\\relax";
  return Ok{};
}

Expected<Token> Parser::fetch() {
  MORVEL_CHECK(ensure_lookahead());
  return *lookahead;
}

Status Parser::consume_spaces() {
  for (;;) {
    MORVEL_CHECK(ensure_lookahead());
    if (lookahead->text != " ") return Ok{};
    consume();
  }
}

Status Parser::expect_token(std::string_view text, bool consume_it) {
  MORVEL_TRY(Token t, fetch());
  if (t.text != text)
    return make_error("Expected '" + std::string(text) + "', got '" + t.text + "'", t.loc);
  if (consume_it) consume();
  return Ok{};
}

void Parser::switch_mode(Mode new_mode) {
  mode = new_mode;
  expander.set_mode(new_mode);
}

Status Parser::raise_depth() {
  if (depth + 1 > kMaxDepth) return make_error(kRecursionLimit);
  ++depth;
  return Ok{};
}

Expected<NodeList> Parser::parse_expression(bool break_on_infix,
                                            const std::optional<std::string>& break_on_token_text) {
  NodeList body;
  for (;;) {
    Status ready = mode == Mode::math ? consume_spaces() : ensure_lookahead();
    if (!ready) return std::move(ready).error();
    const std::string& text = lookahead->text;
    if (ends_expression(text) || (break_on_token_text && text == *break_on_token_text)) break;
    if (break_on_infix) {
      const FunctionSpec* spec = lookup_function(text);
      if (spec && spec->infix) break;
    }
    bool stop = false;
    ready = parse_atom_into(body, break_on_token_text, stop);
    if (!ready) return std::move(ready).error();
    if (stop) break;
  }
  return finish_expression(std::move(body));
}

[[gnu::noinline]] Expected<NodeList> Parser::finish_expression(NodeList body) {
  if (mode == Mode::text) form_ligatures(body);
  return handle_infix(std::move(body));
}

// Reads one atom with its scripts and appends it; `stop` when there is none.
Status Parser::parse_atom_into(NodeList& body, const std::optional<std::string>& break_on_token_text, bool& stop) {
  auto base = parse_group("atom", break_on_token_text);
  if (!base) return std::move(base).error();
  if (*base && (*base)->is<nodes::Internal>()) return Ok{};
  if (mode == Mode::text) {
    if (*base)
      body.push_back(std::move(**base));
    else
      stop = true;
    return Ok{};
  }
  NodeBox boxed;
  if (*base) boxed = NodeBox(std::move(**base));
  return attach_scripts(body, std::move(boxed), stop);
}

[[gnu::noinline]] Status Parser::attach_scripts(NodeList& body, NodeBox base, bool& stop) {
  NodeBox sup;
  NodeBox sub;
  for (;;) {
    MORVEL_CHECK(consume_spaces());
    const std::string& text = lookahead->text;
    const SourceLocation at = lookahead->loc;
    if (text == "\\limits" || text == "\\nolimits") {
      const bool flag = text == "\\limits";
      consume();
      if (base) {
        if (auto* op = base->get_if<nodes::Op>()) {
          op->limits = flag;
          op->always_handle_scripts = flag;
        } else if (auto* on = base->get_if<nodes::OperatorName>()) {
          on->always_handle_scripts = flag;
          on->limits = flag;
        }
      }
    } else if (text == "^") {
      if (sup) return make_error("Double superscript", at);
      MORVEL_CHECK(handle_sup_subscript("superscript", sup));
    } else if (text == "_") {
      if (sub) return make_error("Double subscript", at);
      MORVEL_CHECK(handle_sup_subscript("subscript", sub));
    } else if (text == "'") {
      if (sup) return make_error("Double superscript", at);
      MORVEL_CHECK(read_primes(sup));
    } else if (auto mapped = text.empty() ? std::nullopt : unicode_script(decode_utf8(text, 0).first)) {
      const bool is_sub = mapped->second;
      if (is_sub ? static_cast<bool>(sub) : static_cast<bool>(sup))
        return make_error(is_sub ? "Double subscript" : "Double superscript", at);
      MORVEL_CHECK(read_unicode_scripts(is_sub, is_sub ? sub : sup));
    } else {
      break;
    }
  }
  if (!sup && !sub) {
    if (base)
      body.push_back(std::move(*base));
    else
      stop = true;
    return Ok{};
  }
  nodes::SupSub ss{std::move(base), std::move(sup), std::move(sub)};
  body.push_back(make_node(std::move(ss), mode));
  return Ok{};
}

// Primes are one superscript, with a following "^" (no spaces between) in it.
[[gnu::noinline]] Status Parser::read_primes(NodeBox& sup) {
  const ParseNode prime = make_node(nodes::TextOrd{"\\prime"}, mode);
  NodeList primes{prime};
  consume();
  for (;;) {
    MORVEL_CHECK(ensure_lookahead());
    if (lookahead->text != "'") break;
    primes.push_back(prime);
    consume();
  }
  if (lookahead->text == "^") {
    NodeBox extra;
    MORVEL_CHECK(handle_sup_subscript("superscript", extra));
    primes.push_back(std::move(*extra));
  }
  sup = NodeBox(make_node(nodes::OrdGroup{std::move(primes), std::nullopt}, mode));
  return Ok{};
}

[[gnu::noinline]] Status Parser::read_unicode_scripts(bool is_sub, NodeBox& script) {
  TokenList collected{make_token(unicode_script(decode_utf8(lookahead->text, 0).first)->first)};
  consume();
  for (;;) {
    MORVEL_CHECK(ensure_lookahead());
    const std::string& next = lookahead->text;
    if (next.empty()) break;
    auto mapped = unicode_script(decode_utf8(next, 0).first);
    if (!mapped || mapped->second != is_sub) break;
    collected.insert(collected.begin(), make_token(mapped->first));
    consume();
  }
  MORVEL_TRY(NodeList nodes_, subparse(std::move(collected)));
  script = NodeBox(make_node(nodes::OrdGroup{std::move(nodes_), std::nullopt}, Mode::math));
  return Ok{};
}

void Parser::form_ligatures(NodeList& body) {
  auto text_of = [](const ParseNode& n) -> const std::string* {
    auto* t = n.get_if<nodes::TextOrd>();
    return t ? &t->text : nullptr;
  };
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const std::string* a = text_of(body[i]);
    const std::string* b = text_of(body[i + 1]);
    if (!a || !b || utf8_length(*a) != 1) continue;
    std::string merged;
    std::size_t count = 2;
    if (*a == "-" && *b == "-") {
      const std::string* c = i + 2 < body.size() ? text_of(body[i + 2]) : nullptr;
      if (c && *c == "-") {
        merged = "---";
        count = 3;
      } else {
        merged = "--";
      }
    } else if (*a == "'" && *b == "'") {
      merged = "''";
    } else if (*a == "`" && *b == "`") {
      merged = "``";
    } else {
      continue;
    }
    body.erase(body.begin() + static_cast<std::ptrdiff_t>(i),
               body.begin() + static_cast<std::ptrdiff_t>(i + count));
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(i), make_node(nodes::TextOrd{merged}, Mode::text));
  }
}

Expected<NodeList> Parser::handle_infix(NodeList body) {
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!body[i].is<nodes::Infix>()) continue;
    if (index) return make_error("only one infix operator per group");
    index = i;
  }
  if (!index) return body;
  auto side = [&](std::size_t from, std::size_t to) {
    if (to - from == 1 && body[from].is<nodes::OrdGroup>()) return body[from];
    NodeList nodes_(body.begin() + static_cast<std::ptrdiff_t>(from), body.begin() + static_cast<std::ptrdiff_t>(to));
    return make_node(nodes::OrdGroup{std::move(nodes_), std::nullopt}, mode);
  };
  ParseNode numer = side(0, *index);
  ParseNode denom = side(*index + 1, body.size());
  const std::string replace_with = body[*index].as<nodes::Infix>().replace_with;
  NodeList args;
  args.push_back(std::move(numer));
  if (replace_with == "\\\\abovefrac") args.push_back(body[*index]);
  args.push_back(std::move(denom));
  MORVEL_TRY(ParseNode result, call_function(replace_with, std::move(args), {}, std::nullopt, std::nullopt));
  NodeList out;
  out.push_back(std::move(result));
  return out;
}

Expected<std::optional<Token>> Parser::scan_argument(bool optional) {
  Token start;
  ConsumedArg arg;
  if (optional) {
    expander.consume_spaces();
    if (expander.future_token().text != "[") return std::optional<Token>();
    start = expander.pop_token();
    MORVEL_TRY(arg, expander.consume_arg(std::string("]")));
  } else {
    MORVEL_TRY(arg, expander.consume_arg());
    start = arg.start;
  }
  expander.push_token(make_token("EOF", arg.end.loc));
  expander.push_tokens(arg.tokens);
  return std::optional<Token>(make_token("", {start.loc.start, arg.end.loc.end}));
}

namespace {

[[gnu::noinline]] Expected<std::optional<ParseNode>> group_node(NodeList body, Mode mode, SourceLocation loc,
                                                              std::optional<bool> semisimple = std::nullopt) {
  return std::optional<ParseNode>(make_node(nodes::OrdGroup{std::move(body), semisimple}, mode, loc));
}

}  // namespace

Expected<std::optional<ParseNode>> Parser::parse_argument_group(bool optional, std::optional<Mode> group_mode) {
  // A braced argument is parsed as it is read, up to its closing brace. Collecting
  // its tokens first and parsing them after would read every nested argument
  // again at each level: quadratic in the depth of \frac{\frac{...}{}}{}.
  if (!optional && !lookahead) {
    expander.consume_spaces();
    if (expander.future_token().text == "{") {
      const std::uint64_t start = expander.pop_token().loc.start;
      return parse_argument_body(start, "}", group_mode);
    }
  }
  auto arg = scan_argument(optional);
  if (!arg) return std::move(arg).error();
  if (!*arg) return std::optional<ParseNode>();
  return parse_argument_body((*arg)->loc.start, "EOF", group_mode);
}

[[gnu::noinline]] Expected<std::optional<ParseNode>> Parser::parse_argument_body(std::uint64_t start, const char* close,
                                                                               std::optional<Mode> group_mode) {
  const Mode outer = mode;
  if (group_mode) switch_mode(*group_mode);
  expander.begin_macro_group();
  MORVEL_CHECK(raise_depth());
  auto expr = parse_expression(false, std::string(close));
  if (!expr) return std::move(expr).error();
  lower_depth();
  MORVEL_CHECK(ensure_lookahead());
  const std::uint64_t end = lookahead->loc.end;
  MORVEL_CHECK(expect_token(close, true));
  expander.end_macro_group();
  const Mode arg_mode = mode;
  if (group_mode) switch_mode(outer);
  return group_node(std::move(*expr), arg_mode, SourceLocation{start, end});
}

Status Parser::handle_sup_subscript(const std::string& name, NodeBox& out) {
  MORVEL_CHECK(ensure_lookahead());
  const std::string op = lookahead->text;
  const SourceLocation op_loc = lookahead->loc;
  consume();
  MORVEL_CHECK(consume_spaces());
  auto group = parse_group(name, std::nullopt);
  if (!group) return std::move(group).error();
  if (*group && (*group)->is<nodes::Internal>()) {
    group = parse_group(name, std::nullopt);
    if (!group) return std::move(group).error();
  }
  if (!*group) return make_error("Expected group after '" + op + "'", op_loc);
  out = NodeBox(std::move(**group));
  return Ok{};
}

Expected<NodeList> Parser::subparse(TokenList tokens) {
  std::optional<Token> saved = std::move(lookahead);
  lookahead.reset();
  expander.push_token(make_token("}"));
  expander.push_tokens(tokens);
  MORVEL_CHECK(raise_depth());
  MORVEL_TRY(NodeList nodes_, parse_expression(false, std::nullopt));
  lower_depth();
  MORVEL_CHECK(expect_token("}", true));
  lookahead = std::move(saved);
  return nodes_;
}

Expected<ParseNode> Parser::parse_label_tokens(TokenList reading_order) {
  const bool blank = std::all_of(reading_order.begin(), reading_order.end(),
                                 [](const Token& t) { return t.text == " "; });
  if (blank) return make_node(nodes::OrdGroup{{}, std::nullopt}, mode);
  std::reverse(reading_order.begin(), reading_order.end());
  MORVEL_TRY(NodeList body, subparse(std::move(reading_order)));
  return make_node(nodes::OrdGroup{std::move(body), std::nullopt}, mode);
}

}  // namespace morvel
