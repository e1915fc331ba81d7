#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(sqrt_handler) {
  nodes::Sqrt s;
  s.body = NodeBox(std::move(args[0]));
  if (!opt.empty() && opt[0]) s.index = NodeBox(std::move(*opt[0]));
  return make_node(std::move(s), ctx.parser.mode);
}

}  // namespace morvel
