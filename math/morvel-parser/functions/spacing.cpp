// Space, kerns, rules, line breaks and \relax.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(spacing_handler) {
  (void)args, (void)opt;
  return make_node(nodes::Spacing{ctx.func_name}, ctx.parser.mode);
}

MORVEL_HANDLER(kern_handler) {
  (void)opt;
  return make_node(nodes::Kern{args[0].as<nodes::Size>().value}, ctx.parser.mode);
}

MORVEL_HANDLER(rule_handler) {
  nodes::Rule rule;
  if (!opt.empty() && opt[0]) rule.shift = opt[0]->as<nodes::Size>().value;
  rule.width = args[0].as<nodes::Size>().value;
  rule.height = args[1].as<nodes::Size>().value;
  return make_node(std::move(rule), ctx.parser.mode);
}

MORVEL_HANDLER(cr_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  std::optional<Measurement> size;
  if (p.expander.future_token().text == "[") {
    MORVEL_TRY(std::optional<ParseNode> node, p.parse_size_group(true));
    if (node) size = node->as<nodes::Size>().value;
  }
  return make_node(nodes::Cr{true, std::move(size)}, p.mode);
}

MORVEL_HANDLER(relax_handler) {
  (void)args, (void)opt;
  return make_node(nodes::Internal{}, ctx.parser.mode);
}

}  // namespace morvel
