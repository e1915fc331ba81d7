// Fractions, binomials and the infix forms that become them.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

namespace {

ParseNode maybe_styled(ParseNode frac, std::optional<std::uint8_t> style, Mode mode) {
  if (!style) return frac;
  NodeList body;
  body.push_back(std::move(frac));
  return make_node(nodes::Styling{std::move(body), *style}, mode);
}

std::optional<std::string> delim_of(const ParseNode& node) {
  const ParseNode* n = &node;
  if (auto* g = node.get_if<nodes::OrdGroup>()) {
    if (g->body.size() != 1) return std::nullopt;
    n = &g->body[0];
  }
  auto* atom = n->get_if<nodes::Atom>();
  if (!atom || atom->text.empty() || atom->text == ".") return std::nullopt;
  return atom->text;
}

std::optional<std::uint8_t> style_of(const ParseNode& node) {
  const nodes::TextOrd* ord = node.get_if<nodes::TextOrd>();
  if (auto* g = node.get_if<nodes::OrdGroup>(); g && !g->body.empty()) ord = g->body[0].get_if<nodes::TextOrd>();
  if (!ord) return std::nullopt;
  std::string_view s = ord->text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 3) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

MORVEL_HANDLER(frac_handler) {
  (void)opt;
  const std::string& name = ctx.func_name;
  nodes::GenFrac f;
  f.numer = NodeBox(std::move(args[0]));
  f.denom = NodeBox(std::move(args[1]));
  std::optional<std::uint8_t> style;
  f.has_bar_line = name == "\\frac" || name == "\\dfrac" || name == "\\tfrac" || name == "\\cfrac";
  f.continued = name == "\\cfrac";
  if (name == "\\binom" || name == "\\dbinom" || name == "\\tbinom") {
    f.left_delim = "(";
    f.right_delim = ")";
  } else if (name == "\\\\bracefrac") {
    f.left_delim = "\\{";
    f.right_delim = "\\}";
  } else if (name == "\\\\brackfrac") {
    f.left_delim = "[";
    f.right_delim = "]";
  }
  if (name == "\\dfrac" || name == "\\cfrac" || name == "\\dbinom") style = 0;
  if (name == "\\tfrac" || name == "\\tbinom") style = 1;
  const Mode mode = ctx.parser.mode;
  return maybe_styled(make_node(std::move(f), mode), style, mode);
}

MORVEL_HANDLER(genfrac_handler) {
  (void)opt;
  nodes::GenFrac f;
  f.left_delim = delim_of(args[0]);
  f.right_delim = delim_of(args[1]);
  f.has_bar_line = true;
  if (auto* size = args[2].get_if<nodes::Size>(); size && !size->is_blank) {
    f.bar_size = size->value;
    f.has_bar_line = size->value.number > 0;
  }
  const auto style = style_of(args[3]);
  f.numer = NodeBox(std::move(args[4]));
  f.denom = NodeBox(std::move(args[5]));
  const Mode mode = ctx.parser.mode;
  return maybe_styled(make_node(std::move(f), mode), style, mode);
}

MORVEL_HANDLER(infix_handler) {
  (void)args;
  (void)opt;
  const std::string& n = ctx.func_name;
  std::string replace = n == "\\over"     ? "\\frac"
                        : n == "\\choose" ? "\\binom"
                        : n == "\\atop"   ? "\\\\atopfrac"
                        : n == "\\brace"  ? "\\\\bracefrac"
                                          : "\\\\brackfrac";
  return make_node(nodes::Infix{std::move(replace), std::nullopt}, ctx.parser.mode);
}

MORVEL_HANDLER(above_handler) {
  (void)opt;
  nodes::Infix infix{"\\\\abovefrac", std::nullopt};
  if (auto* size = args[0].get_if<nodes::Size>()) infix.size = size->value;
  return make_node(std::move(infix), ctx.parser.mode);
}

MORVEL_HANDLER(abovefrac_handler) {
  (void)opt;
  nodes::GenFrac f;
  f.numer = NodeBox(std::move(args[0]));
  f.denom = NodeBox(std::move(args[2]));
  if (auto* infix = args[1].get_if<nodes::Infix>(); infix && infix->size) {
    f.bar_size = infix->size;
    f.has_bar_line = infix->size->number > 0;
  }
  return make_node(std::move(f), ctx.parser.mode);
}

}  // namespace morvel
