// Proof trees written with bussproofs-style commands on a stack.
#include "morvel-parser/environments.hpp"

namespace morvel {

namespace {

constexpr std::uint8_t kSolid = 0, kDashed = 1, kNone = 2;

std::optional<std::size_t> inference_arity(const std::string& cmd) {
  if (cmd == "\\UnaryInfC" || cmd == "\\UnaryInf" || cmd == "\\UIC") return 1;
  if (cmd == "\\BinaryInfC" || cmd == "\\BinaryInf" || cmd == "\\BIC") return 2;
  if (cmd == "\\TrinaryInfC" || cmd == "\\TrinaryInf" || cmd == "\\TIC") return 3;
  if (cmd == "\\QuaternaryInfC" || cmd == "\\QuaternaryInf") return 4;
  if (cmd == "\\QuinaryInfC" || cmd == "\\QuinaryInf") return 5;
  return std::nullopt;
}

Expected<NodeList> read_proof_argument(Parser& p, const std::string& cmd) {
  MORVEL_TRY(std::optional<ParseNode> arg, p.parse_argument_group(false, std::nullopt));
  if (!arg) return make_error("Expected argument for " + cmd);
  return node_as_list(std::move(*arg));
}

}  // namespace

Expected<ParseNode> prooftree_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  Parser& p = ctx.parser;
  std::vector<ProofItem> stack;
  std::optional<NodeList> left_label;
  std::optional<NodeList> right_label;
  std::uint8_t line = kSolid, default_line = kSolid;
  bool root_at_top = false, default_root_at_top = false;
  for (;;) {
    MORVEL_TRY(Token t, p.fetch());
    if (t.text == " ") {
      p.consume();
      continue;
    }
    if (t.text == "\\end") {
      if (stack.size() == 1 && !left_label && !right_label)
        return make_node(nodes::ProofTree{std::move(stack[0])}, p.mode);
      if (stack.size() == 1)
        return make_error("prooftree has a \\LeftLabel or \\RightLabel without a following inference command");
      return make_error("prooftree ended with " + std::to_string(stack.size()) +
                        " proof stack item(s), expected 1");
    }
    p.consume();
    const std::string& cmd = t.text;
    if (cmd == "\\AxiomC" || cmd == "\\AXC" || cmd == "\\Axiom") {
      MORVEL_TRY(NodeList conclusion, read_proof_argument(p, cmd));
      ProofItem item;
      item.conclusion = std::move(conclusion);
      item.line_style = kNone;
      stack.push_back(std::move(item));
    } else if (cmd == "\\LeftLabel" || cmd == "\\LL") {
      MORVEL_TRY(left_label, read_proof_argument(p, cmd));
    } else if (cmd == "\\RightLabel" || cmd == "\\RL") {
      MORVEL_TRY(right_label, read_proof_argument(p, cmd));
    } else if (cmd == "\\noLine") {
      line = kNone;
    } else if (cmd == "\\solidLine" || cmd == "\\singleLine") {
      line = kSolid;
    } else if (cmd == "\\dashedLine") {
      line = kDashed;
    } else if (cmd == "\\alwaysNoLine") {
      line = default_line = kNone;
    } else if (cmd == "\\alwaysSolidLine" || cmd == "\\alwaysSingleLine") {
      line = default_line = kSolid;
    } else if (cmd == "\\alwaysDashedLine") {
      line = default_line = kDashed;
    } else if (cmd == "\\rootAtTop") {
      root_at_top = true;
    } else if (cmd == "\\rootAtBottom") {
      root_at_top = false;
    } else if (cmd == "\\alwaysRootAtTop") {
      root_at_top = default_root_at_top = true;
    } else if (cmd == "\\alwaysRootAtBottom") {
      root_at_top = default_root_at_top = false;
    } else if (auto n = inference_arity(cmd)) {
      if (stack.size() < *n)
        return make_error(cmd + " needs " + std::to_string(*n) + " premise(s), but only " +
                          std::to_string(stack.size()) + " available");
      MORVEL_TRY(NodeList conclusion, read_proof_argument(p, cmd));
      ProofItem item;
      item.conclusion = std::move(conclusion);
      item.premises.assign(std::make_move_iterator(stack.end() - static_cast<std::ptrdiff_t>(*n)),
                           std::make_move_iterator(stack.end()));
      stack.resize(stack.size() - *n);
      item.left_label = std::move(left_label);
      item.right_label = std::move(right_label);
      left_label.reset();
      right_label.reset();
      item.root_at_top = root_at_top;
      item.line_style = line;
      stack.push_back(std::move(item));
      line = default_line;
      root_at_top = default_root_at_top;
    } else {
      return make_error(cmd + " valid only as a supported bussproofs command within prooftree");
    }
  }
}

}  // namespace morvel
