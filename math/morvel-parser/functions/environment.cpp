// \begin and \end, and the array-only rule commands outside arrays.
#include "morvel-parser/environments.hpp"
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(environment_handler) {
  (void)opt;
  Parser& p = ctx.parser;
  std::string name;
  if (auto* g = args[0].get_if<nodes::OrdGroup>()) {
    for (const auto& element : g->body) {
      if (auto* a = element.get_if<nodes::Atom>()) name += a->text;
      else if (auto* m = element.get_if<nodes::MathOrd>()) name += m->text;
      else if (auto* t = element.get_if<nodes::TextOrd>()) name += t->text;
      else return make_error("Invalid environment name character: " + std::string(node_type_word(element)));
    }
  }
  if (ctx.func_name == "\\end")
    return make_node(nodes::Environment{name, NodeBox(std::move(args[0]))}, p.mode);
  const EnvironmentSpec* spec = lookup_environment(name);
  if (!spec) return make_error("No such environment: " + name);
  NodeList env_args;
  for (std::size_t i = 0; i < spec->num_args; ++i) {
    MORVEL_TRY(std::optional<ParseNode> arg, p.parse_argument_group(false, std::nullopt));
    env_args.push_back(std::move(*arg));
  }
  EnvironmentContext env{name, p, p.mode};
  MORVEL_TRY(ParseNode result, spec->handler(env, std::move(env_args), {}));
  MORVEL_CHECK(p.expect_token("\\end", false));
  MORVEL_TRY(std::optional<ParseNode> end, p.parse_function(std::nullopt, std::nullopt));
  if (!end || !end->is<nodes::Environment>()) return make_error("Expected \\end after environment body");
  const std::string& end_name = end->as<nodes::Environment>().name;
  if (end_name != name) return make_error("Mismatch: \\begin{" + name + "} matched by \\end{" + end_name + "}");
  return result;
}

MORVEL_HANDLER(hline_handler) {
  (void)args, (void)opt;
  return make_error(ctx.func_name + " valid only within array environment");
}

}  // namespace morvel
