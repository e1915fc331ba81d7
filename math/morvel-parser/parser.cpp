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

Expected<Token> Parser::fetch() {
  if (lookahead) return *lookahead;
  for (;;) {
    MORVEL_TRY(bool expanded, expander.expand_once());
    if (!expanded) break;
  }
  Token t = expander.pop_token();
  if (t.treat_as_relax) t.text = "\\relax";
  lookahead = t;
  return t;
}

Status Parser::consume_spaces() {
  for (;;) {
    MORVEL_TRY(Token t, fetch());
    if (t.text != " ") return Ok{};
    consume();
  }
}

Status Parser::skip_space_tokens() { return consume_spaces(); }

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
    if (mode == Mode::math) MORVEL_CHECK(consume_spaces());
    MORVEL_TRY(Token t, fetch());
    if (ends_expression(t.text)) break;
    if (break_on_token_text && t.text == *break_on_token_text) break;
    if (break_on_infix) {
      const FunctionSpec* spec = lookup_function(t.text);
      if (spec && spec->infix) break;
    }
    MORVEL_TRY(std::optional<ParseNode> atom, parse_atom(break_on_token_text));
    if (!atom) break;
    if (atom->is<nodes::Internal>()) continue;
    body.push_back(std::move(*atom));
  }
  if (mode == Mode::text) form_ligatures(body);
  return handle_infix(std::move(body));
}

Expected<std::optional<ParseNode>> Parser::parse_atom(const std::optional<std::string>& break_on_token_text) {
  MORVEL_TRY(std::optional<ParseNode> base, parse_group("atom", break_on_token_text));
  if ((base && base->is<nodes::Internal>()) || mode == Mode::text) return base;
  NodeBox sup;
  NodeBox sub;
  for (;;) {
    MORVEL_CHECK(consume_spaces());
    MORVEL_TRY(Token t, fetch());
    if (t.text == "\\limits" || t.text == "\\nolimits") {
      consume();
      const bool flag = t.text == "\\limits";
      if (base) {
        if (auto* op = base->get_if<nodes::Op>()) {
          op->limits = flag;
          op->always_handle_scripts = flag;
        } else if (auto* on = base->get_if<nodes::OperatorName>()) {
          on->always_handle_scripts = flag;
          on->limits = flag;
        }
      }
    } else if (t.text == "^") {
      if (sup) return make_error("Double superscript", t.loc);
      MORVEL_TRY(ParseNode s, handle_sup_subscript("superscript"));
      sup = NodeBox(std::move(s));
    } else if (t.text == "_") {
      if (sub) return make_error("Double subscript", t.loc);
      MORVEL_TRY(ParseNode s, handle_sup_subscript("subscript"));
      sub = NodeBox(std::move(s));
    } else if (t.text == "'") {
      if (sup) return make_error("Double superscript", t.loc);
      const ParseNode prime = make_node(nodes::TextOrd{"\\prime"}, mode);
      NodeList primes{prime};
      consume();
      for (;;) {
        MORVEL_TRY(Token next, fetch());
        if (next.text != "'") break;
        primes.push_back(prime);
        consume();
      }
      MORVEL_TRY(Token after, fetch());
      if (after.text == "^") {
        MORVEL_TRY(ParseNode s, handle_sup_subscript("superscript"));
        primes.push_back(std::move(s));
      }
      sup = NodeBox(make_node(nodes::OrdGroup{std::move(primes), std::nullopt}, mode));
    } else if (!t.text.empty() && unicode_script(decode_utf8(t.text, 0).first)) {
      const bool is_sub = unicode_script(decode_utf8(t.text, 0).first)->second;
      if (is_sub ? static_cast<bool>(sub) : static_cast<bool>(sup))
        return make_error(is_sub ? "Double subscript" : "Double superscript", t.loc);
      TokenList collected{make_token(unicode_script(decode_utf8(t.text, 0).first)->first)};
      consume();
      for (;;) {
        MORVEL_TRY(Token next, fetch());
        if (next.text.empty()) break;
        auto mapped = unicode_script(decode_utf8(next.text, 0).first);
        if (!mapped || mapped->second != is_sub) break;
        collected.insert(collected.begin(), make_token(mapped->first));
        consume();
      }
      MORVEL_TRY(NodeList script, subparse(std::move(collected)));
      ParseNode group = make_node(nodes::OrdGroup{std::move(script), std::nullopt}, Mode::math);
      (is_sub ? sub : sup) = NodeBox(std::move(group));
    } else {
      break;
    }
  }
  if (!sup && !sub) return base;
  nodes::SupSub ss;
  if (base) ss.base = NodeBox(std::move(*base));
  ss.sup = std::move(sup);
  ss.sub = std::move(sub);
  return std::optional<ParseNode>(make_node(std::move(ss), mode));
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

Expected<std::optional<ParseNode>> Parser::parse_argument_group(bool optional, std::optional<Mode> group_mode) {
  MORVEL_TRY(std::optional<Token> arg, scan_argument(optional));
  if (!arg) return std::optional<ParseNode>();
  const Mode outer = mode;
  if (group_mode) switch_mode(*group_mode);
  expander.begin_macro_group();
  MORVEL_CHECK(raise_depth());
  MORVEL_TRY(NodeList expr, parse_expression(false, std::string("EOF")));
  lower_depth();
  MORVEL_CHECK(expect_token("EOF", true));
  expander.end_macro_group();
  const Mode arg_mode = mode;
  if (group_mode) switch_mode(outer);
  return std::optional<ParseNode>(make_node(nodes::OrdGroup{std::move(expr), std::nullopt}, arg_mode, arg->loc));
}

Expected<ParseNode> Parser::handle_sup_subscript(const std::string& name) {
  MORVEL_TRY(Token op, fetch());
  consume();
  MORVEL_CHECK(skip_space_tokens());
  MORVEL_TRY(std::optional<ParseNode> group, parse_group(name, std::nullopt));
  if (!group) return make_error("Expected group after '" + op.text + "'", op.loc);
  if (group->is<nodes::Internal>()) {
    MORVEL_TRY(std::optional<ParseNode> second, parse_group(name, std::nullopt));
    if (!second) return make_error("Expected group after '" + op.text + "'", op.loc);
    return std::move(*second);
  }
  return std::move(*group);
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
