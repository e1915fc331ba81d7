#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(operatorname_handler) {
  (void)opt;
  nodes::OperatorName on;
  on.body = node_as_list(std::move(args[0]));
  on.always_handle_scripts = ctx.func_name == "\\operatornamewithlimits";
  on.limits = false;
  return make_node(std::move(on), ctx.parser.mode);
}

}  // namespace morvel
