// Math accents, text accents and under-accents.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

ParseNode unwrap_single(ParseNode node) {
  if (auto* g = node.get_if<nodes::OrdGroup>(); g && g->body.size() == 1) return std::move(g->body[0]);
  return node;
}

MORVEL_HANDLER(math_accent_handler) {
  (void)opt;
  const std::string& n = ctx.func_name;
  const bool wide = n == "\\widehat" || n == "\\widetilde" || n == "\\widecheck";
  const bool arrow = n == "\\overrightarrow" || n == "\\overleftarrow" || n == "\\Overrightarrow" ||
                     n == "\\overleftrightarrow" || n == "\\overgroup" || n == "\\overlinesegment" ||
                     n == "\\overleftharpoon" || n == "\\overrightharpoon";
  nodes::Accent a{n, NodeBox(unwrap_single(std::move(args[0]))), wide || arrow, !arrow};
  return make_node(std::move(a), ctx.parser.mode);
}

MORVEL_HANDLER(text_accent_handler) {
  (void)opt;
  nodes::Accent a{ctx.func_name, NodeBox(std::move(args[0])), false, true};
  return make_node(std::move(a), Mode::text);
}

MORVEL_HANDLER(under_accent_handler) {
  (void)opt;
  nodes::AccentUnder a{ctx.func_name, NodeBox(std::move(args[0])), true, false};
  return make_node(std::move(a), ctx.parser.mode);
}

MORVEL_HANDLER(horiz_brace_handler) {
  (void)opt;
  nodes::HorizBrace b{ctx.func_name, NodeBox(std::move(args[0])), ctx.func_name.rfind("\\over", 0) == 0};
  return make_node(std::move(b), ctx.parser.mode);
}

MORVEL_HANDLER(xarrow_handler) {
  nodes::XArrow x;
  x.label = ctx.func_name;
  x.body = NodeBox(std::move(args[0]));
  if (!opt.empty() && opt[0]) x.below = NodeBox(std::move(*opt[0]));
  return make_node(std::move(x), ctx.parser.mode);
}

MORVEL_HANDLER(overline_handler) {
  (void)opt;
  return make_node(nodes::Overline{NodeBox(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(underline_handler) {
  (void)opt;
  return make_node(nodes::Underline{NodeBox(std::move(args[0]))}, ctx.parser.mode);
}

}  // namespace morvel
