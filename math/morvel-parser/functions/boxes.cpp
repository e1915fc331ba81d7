// Laps, raised boxes, \vcenter, \hbox, \pmb and \mathchoice.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(lap_handler) {
  (void)opt;
  return make_node(nodes::Lap{ctx.func_name.substr(5), NodeBox(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(raisebox_handler) {
  (void)opt;
  return make_node(nodes::RaiseBox{args[0].as<nodes::Size>().value, NodeBox(std::move(args[1]))}, ctx.parser.mode);
}

MORVEL_HANDLER(vcenter_handler) {
  (void)opt;
  return make_node(nodes::VCenter{NodeBox(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(hbox_handler) {
  (void)opt;
  return make_node(nodes::HBox{node_as_list(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(pmb_handler) {
  (void)opt;
  std::string mclass = binrel_class(args[0]);
  return make_node(nodes::Pmb{std::move(mclass), node_as_list(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(mathchoice_handler) {
  (void)opt;
  nodes::MathChoice c{node_as_list(std::move(args[0])), node_as_list(std::move(args[1])),
                      node_as_list(std::move(args[2])), node_as_list(std::move(args[3]))};
  return make_node(std::move(c), ctx.parser.mode);
}

MORVEL_HANDLER(enclose_handler) {
  (void)opt;
  nodes::Enclose e;
  e.label = ctx.func_name;
  e.body = NodeBox(std::move(args[0]));
  return make_node(std::move(e), ctx.parser.mode);
}

}  // namespace morvel
