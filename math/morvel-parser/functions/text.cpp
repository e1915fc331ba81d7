// \text and its font variants, \emph.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(text_handler) {
  (void)opt;
  return make_node(nodes::Text{node_as_list(std::move(args[0])), ctx.func_name}, ctx.parser.mode);
}

MORVEL_HANDLER(emph_handler) {
  (void)opt;
  return make_node(nodes::Text{node_as_list(std::move(args[0])), std::string("\\emph")}, ctx.parser.mode);
}

}  // namespace morvel
