#pragma once
// Proof trees: premises over an inference rule over a conclusion, nested.

#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

// One subtree, in em from its top-left corner, y down.
struct ProofLayout {
  std::vector<boxes::CanvasChild> items;  // baselines at (dx, dy)
  std::vector<boxes::CanvasRule> rules;   // y at the rule's centre line
  double width = 0;
  double height = 0;  // y of the conclusion's baseline
  double depth = 0;
  double conclusion_width = 0;
  double conclusion_center = 0;
};

ProofLayout layout_proof_item(const ProofItem& item, const LayoutOptions& options);
// The whole tree as a Canvas box.
LayoutBox layout_proof_tree(const nodes::ProofTree& tree, const LayoutOptions& options);

}  // namespace morvel
