// \left ... \middle ... \right.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

Expected<std::string> check_delimiter(const ParseNode& node);

MORVEL_HANDLER(left_handler) {
  (void)opt;
  MORVEL_TRY(std::string left, check_delimiter(args[0]));
  Parser& p = ctx.parser;
  ++p.open_left_groups;
  MORVEL_CHECK(p.raise_depth());
  MORVEL_TRY(NodeList body, p.parse_expression(false, std::nullopt));
  p.lower_depth();
  --p.open_left_groups;
  MORVEL_CHECK(p.expect_token("\\right", false));
  MORVEL_TRY(std::optional<ParseNode> right, p.parse_function(std::nullopt, std::nullopt));
  if (!right || !right->is<nodes::LeftRightRight>()) return make_error("Expected \\right after \\left");
  auto& r = right->as<nodes::LeftRightRight>();
  return make_node(nodes::LeftRight{std::move(body), std::move(left), std::move(r.delim), std::move(r.color)},
                   p.mode);
}

MORVEL_HANDLER(right_handler) {
  (void)opt;
  MORVEL_TRY(std::string delim, check_delimiter(args[0]));
  return make_node(nodes::LeftRightRight{std::move(delim), std::nullopt}, ctx.parser.mode);
}

MORVEL_HANDLER(middle_handler) {
  (void)opt;
  MORVEL_TRY(std::string delim, check_delimiter(args[0]));
  if (ctx.parser.open_left_groups <= 0) return make_error("\\middle must be within \\left and \\right");
  return make_node(nodes::Middle{std::move(delim)}, ctx.parser.mode);
}

}  // namespace morvel
