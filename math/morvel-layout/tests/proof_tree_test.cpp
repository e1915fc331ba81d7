// Proof trees: rule lengths, spacing, labels and the root-on-top form.
#include <gtest/gtest.h>

#include "morvel-layout/proof_trees.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::options_in;
using testing::parse_ok;

constexpr double kEps = 1e-9;

ProofLayout proof(const char* tex) {
  const NodeList nodes = parse_ok(tex);
  EXPECT_EQ(nodes.size(), 1u);
  if (nodes.empty()) return {};
  return layout_proof_item(nodes[0].as<nodes::ProofTree>().tree, options_in(kTextStyle));
}

TEST(MorvelLayoutProofTrees, AxiomAndOnePremise) {
  const ProofLayout axiom = proof("\\begin{prooftree}\\AxiomC{x}\\end{prooftree}");
  ASSERT_EQ(axiom.items.size(), 1u);
  EXPECT_EQ(axiom.items[0].dx, 0);
  EXPECT_NEAR(axiom.items[0].dy, axiom.items[0].child->height, kEps);
  EXPECT_NEAR(axiom.depth, 0.2, kEps);
  EXPECT_TRUE(axiom.rules.empty());

  const ProofLayout one = proof("\\begin{prooftree}\\AxiomC{a}\\UnaryInfC{b}\\end{prooftree}");
  ASSERT_EQ(one.rules.size(), 1u);
  const auto& rule = one.rules[0];
  EXPECT_NEAR(rule.thickness, 0.08, kEps);
  EXPECT_NEAR(rule.width, 1.12, kEps);
  // Centred under the premise's conclusion.
  const auto& premise = one.items[0];
  EXPECT_NEAR(rule.x + rule.width / 2, premise.dx + premise.child->width / 2, kEps);
  // Rule 0.32 below the premise's depth (at least 0.2), conclusion 0.32 below the rule.
  EXPECT_NEAR(rule.y, premise.dy + 0.2 + 0.32 + 0.04, kEps);
  const auto& conclusion = one.items[1];
  EXPECT_NEAR(conclusion.dy, rule.y + 0.04 + 0.32 + conclusion.child->height, kEps);
  EXPECT_NEAR(one.height, conclusion.dy, kEps);
  EXPECT_NEAR(one.width, 1.12, kEps);
}

TEST(MorvelLayoutProofTrees, TwoPremisesLabelsAndStyles) {
  const ProofLayout two = proof("\\begin{prooftree}\\AxiomC{A}\\AxiomC{B}\\BinaryInfC{C}\\end{prooftree}");
  ASSERT_EQ(two.items.size(), 3u);
  const auto& a = two.items[0];
  const auto& b = two.items[1];
  EXPECT_NEAR(b.dx - (a.dx + a.child->width), 2.0, kEps);
  const auto& rule = two.rules[0];
  EXPECT_NEAR(rule.width, (b.dx + b.child->width) - a.dx + 0.65, kEps);

  const ProofLayout none = proof("\\begin{prooftree}\\AxiomC{a}\\noLine\\UnaryInfC{b}\\end{prooftree}");
  EXPECT_TRUE(none.rules.empty());
  EXPECT_NEAR(none.items[1].dy, proof("\\begin{prooftree}\\AxiomC{a}\\UnaryInfC{b}\\end{prooftree}").items[1].dy, kEps);
  const ProofLayout dashed = proof("\\begin{prooftree}\\AxiomC{a}\\dashedLine\\UnaryInfC{b}\\end{prooftree}");
  ASSERT_EQ(dashed.rules.size(), 1u);
  EXPECT_TRUE(dashed.rules[0].dashed);

  // A wide left label moves the whole tree right: nothing starts left of 0.
  const ProofLayout labelled =
      proof("\\begin{prooftree}\\AxiomC{a}\\LeftLabel{\\text{a long rule name}}\\UnaryInfC{b}\\end{prooftree}");
  double min_x = 0;
  for (const auto& i : labelled.items) min_x = std::min(min_x, i.dx);
  for (const auto& r : labelled.rules) min_x = std::min(min_x, r.x);
  EXPECT_GE(min_x, 0);
  EXPECT_NEAR(labelled.items.back().dx, 0, kEps);
  EXPECT_NEAR(labelled.rules[0].x, labelled.items.back().child->width + 0.08, kEps);
  EXPECT_NEAR(labelled.conclusion_center, labelled.rules[0].x + labelled.rules[0].width / 2, kEps);

  // Root on top: the conclusion first, the premises below and inside the depth.
  const ProofLayout top = proof("\\begin{prooftree}\\rootAtTop\\AxiomC{a}\\UnaryInfC{b}\\end{prooftree}");
  ASSERT_EQ(top.items.size(), 2u);
  EXPECT_NEAR(top.items[0].dy, top.height, kEps);
  EXPECT_GT(top.items[1].dy, top.height);
  EXPECT_NEAR(top.depth, top.items[1].dy + top.items[1].child->depth - top.height, kEps);
}

TEST(MorvelLayoutProofTrees, ThreeLevelsDrawAsACanvas) {
  const LayoutBox box = testing::single(testing::lay(
      "\\begin{prooftree}\\AxiomC{A}\\AxiomC{B}\\BinaryInfC{C}\\AxiomC{D}\\BinaryInfC{E}\\UnaryInfC{F}\\end{prooftree}"));
  ASSERT_EQ(box.kind(), BoxKind::Canvas);
  EXPECT_EQ(box.as<boxes::Canvas>().rules.size(), 3u);
  EXPECT_EQ(box.as<boxes::Canvas>().children.size(), 6u);
  int lines = 0;
  for (const auto& item : testing::display(box)) lines += std::holds_alternative<LineItem>(item);
  EXPECT_EQ(lines, 3);
}

}  // namespace
}  // namespace morvel
