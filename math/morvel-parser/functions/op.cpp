// Large operators, named functions and \mathop.
#include <utility>

#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

namespace {

constexpr std::pair<const char*, const char*> kOpCharacters[] = {
    {"\u220F", "\\prod"},     {"\u2210", "\\coprod"},   {"\u2211", "\\sum"},     {"\u22C0", "\\bigwedge"},
    {"\u22C1", "\\bigvee"},   {"\u22C2", "\\bigcap"},   {"\u22C3", "\\bigcup"},  {"\u2A00", "\\bigodot"},
    {"\u2A01", "\\bigoplus"}, {"\u2A02", "\\bigotimes"}, {"\u2A04", "\\biguplus"}, {"\u2A06", "\\bigsqcup"},
    {"\u222B", "\\int"},      {"\u222C", "\\iint"},     {"\u222D", "\\iiint"},   {"\u222E", "\\oint"},
    {"\u222F", "\\oiint"},    {"\u2230", "\\oiiint"},
};

std::string command_name(const std::string& name) {
  for (const auto& [ch, cmd] : kOpCharacters)
    if (name == ch) return cmd;
  return name;
}

ParseNode op_node(const FunctionContext& ctx, bool limits, bool symbol) {
  nodes::Op op;
  op.name = command_name(ctx.func_name);
  op.limits = limits;
  op.symbol = symbol;
  return make_node(std::move(op), ctx.parser.mode);
}

}  // namespace

MORVEL_HANDLER(big_op_handler) {
  (void)args, (void)opt;
  return op_node(ctx, true, true);
}

MORVEL_HANDLER(named_op_handler) {
  (void)args, (void)opt;
  return op_node(ctx, false, false);
}

MORVEL_HANDLER(limit_op_handler) {
  (void)args, (void)opt;
  return op_node(ctx, true, false);
}

MORVEL_HANDLER(integral_op_handler) {
  (void)args, (void)opt;
  return op_node(ctx, false, true);
}

MORVEL_HANDLER(mathop_handler) {
  (void)opt;
  nodes::Op op;
  op.body = node_as_list(std::move(args[0]));
  return make_node(std::move(op), ctx.parser.mode);
}

}  // namespace morvel
