// Font commands, \boldsymbol and the old-style switches.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(font_handler) {
  (void)opt;
  std::string name = ctx.func_name;
  if (name == "\\Bbb") name = "\\mathbb";
  if (name == "\\bold") name = "\\mathbf";
  if (name == "\\frak") name = "\\mathfrak";
  nodes::Font f{name.substr(1), NodeBox(unwrap_single(std::move(args[0])))};
  return make_node(std::move(f), ctx.parser.mode);
}

MORVEL_HANDLER(boldsymbol_handler) {
  (void)opt;
  const Mode mode = ctx.parser.mode;
  NodeList body;
  body.push_back(make_node(nodes::Font{"boldsymbol", NodeBox(std::move(args[0]))}, mode));
  return make_node(nodes::MClass{"mord", std::move(body), false}, mode);
}

MORVEL_HANDLER(old_font_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  MORVEL_CHECK(p.raise_depth());
  MORVEL_TRY(NodeList body, p.parse_expression(true, ctx.break_on_token_text));
  p.lower_depth();
  ParseNode group = make_node(nodes::OrdGroup{std::move(body), std::nullopt}, p.mode);
  return make_node(nodes::Font{"math" + ctx.func_name.substr(1), NodeBox(std::move(group))}, p.mode);
}

}  // namespace morvel
