// Atom classes: \mathbin and kin, \stackrel/\overset/\underset, \@binrel.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

std::string binrel_class(const ParseNode& node) {
  const ParseNode* n = &node;
  if (auto* g = node.get_if<nodes::OrdGroup>(); g && !g->body.empty()) n = &g->body[0];
  if (auto* atom = n->get_if<nodes::Atom>()) {
    if (atom->family == AtomGroup::bin) return "mbin";
    if (atom->family == AtomGroup::rel) return "mrel";
  }
  return "mord";
}

MORVEL_HANDLER(mclass_handler) {
  (void)opt;
  NodeList body = node_as_list(std::move(args[0]));
  const bool character_box = body.size() == 1 && is_symbol_node(body[0]);
  return make_node(nodes::MClass{"m" + ctx.func_name.substr(5), std::move(body), character_box}, ctx.parser.mode);
}

MORVEL_HANDLER(stackrel_handler) {
  (void)opt;
  const Mode mode = ctx.parser.mode;
  const bool stackrel = ctx.func_name == "\\stackrel";
  const std::string mclass = stackrel ? "mrel" : binrel_class(args[1]);
  nodes::Op op;
  op.body = node_as_list(std::move(args[1]));
  op.limits = true;
  op.symbol = false;
  op.always_handle_scripts = true;
  op.suppress_base_shift = !stackrel;
  nodes::SupSub ss;
  ss.base = NodeBox(make_node(std::move(op), mode));
  (ctx.func_name == "\\underset" ? ss.sub : ss.sup) = NodeBox(std::move(args[0]));
  NodeList body;
  body.push_back(make_node(std::move(ss), mode));
  return make_node(nodes::MClass{mclass, std::move(body), false}, mode);
}

MORVEL_HANDLER(binrel_handler) {
  (void)opt;
  return make_node(nodes::MClass{binrel_class(args[0]), node_as_list(std::move(args[1])), false}, ctx.parser.mode);
}

}  // namespace morvel
