// Phantoms and \smash.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(phantom_handler) {
  (void)opt;
  return make_node(nodes::Phantom{node_as_list(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(vphantom_handler) {
  (void)opt;
  return make_node(nodes::VPhantom{NodeBox(std::move(args[0]))}, ctx.parser.mode);
}

MORVEL_HANDLER(smash_handler) {
  bool height = true;
  bool depth = true;
  if (!opt.empty() && opt[0]) {
    height = false;
    depth = false;
    if (auto* g = opt[0]->get_if<nodes::OrdGroup>()) {
      for (const auto& element : g->body) {
        const std::string* text = symbol_text(element);
        if (text && *text == "t") {
          height = true;
        } else if (text && *text == "b") {
          depth = true;
        } else {
          height = false;
          depth = false;
          break;
        }
      }
    }
  }
  return make_node(nodes::Smash{NodeBox(std::move(args[0])), height, depth}, ctx.parser.mode);
}

}  // namespace morvel
