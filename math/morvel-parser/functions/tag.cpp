// Equation tags, \nonumber, \fCenter, stray closers and the HTML commands.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(mismatch_handler) {
  (void)args, (void)opt;
  return make_error("Mismatched " + ctx.func_name);
}

MORVEL_HANDLER(tag_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  MORVEL_CHECK(p.consume_spaces());
  const bool star = p.lookahead->text == "*";
  if (star) p.consume();
  MORVEL_TRY(std::optional<ParseNode> group, p.parse_group("\\tag", std::nullopt));
  if (!group) return make_error("\\tag requires an argument");
  NodeList tag = node_as_list(std::move(*group));
  if (!star) {
    tag.insert(tag.begin(), make_node(nodes::MathOrd{"("}, p.mode));
    tag.push_back(make_node(nodes::MathOrd{")"}, p.mode));
  }
  return make_node(nodes::Tag{{}, std::move(tag)}, p.mode);
}

MORVEL_HANDLER(nonumber_handler) {
  (void)args, (void)opt;
  return make_node(nodes::NoNumber{}, ctx.parser.mode);
}

MORVEL_HANDLER(fcenter_handler) {
  (void)args, (void)opt;
  return make_node(nodes::Atom{"\\Rightarrow", AtomGroup::rel}, ctx.parser.mode);
}

MORVEL_HANDLER(html_mathml_handler) {
  (void)opt;
  return make_node(nodes::HtmlMathMl{node_as_list(std::move(args[0])), node_as_list(std::move(args[1]))},
                   ctx.parser.mode);
}

MORVEL_HANDLER(html_style_handler) {
  (void)opt;
  auto* raw = args[0].get_if<nodes::Raw>();
  if (!raw) return make_error("Expected raw style for \\htmlStyle");
  nodes::Html html;
  html.attributes.emplace("style", raw->string);
  html.body = node_as_list(std::move(args[1]));
  return make_node(std::move(html), ctx.parser.mode);
}

}  // namespace morvel
