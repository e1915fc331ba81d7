#pragma once
// \left ... \middle ... \right groups: delimiters sized to the body.

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

LayoutBox layout_left_right(const nodes::LeftRight& lr, const LayoutOptions& options);
// True when a \middle occurs in the node outside any nested \left group;
// math choices follow the style.
bool contains_middle(const ParseNode& node, MathStyle style);
bool contains_middle(const NodeList& body, MathStyle style);
// The delimiter size for a body of this height and depth.
double left_right_size(double height, double depth, MathStyle style);

}  // namespace morvel
