#pragma once
// Arrows whose length follows their labels (\xrightarrow[b]{a} and kin).

#include <string_view>
#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

struct StretchyBox {
  std::vector<PathCommand> commands;
  double half_height = 0;
  bool filled = false;
};
// The stretchy shape of a label at a width, or its stroked substitute.
StretchyBox stretchy_box(std::string_view label, double width);

// Label scale: 0.7 (0.5 in script styles) over the style's size multiplier.
double arrow_label_scale(MathStyle style);

LayoutBox layout_xarrow(const nodes::XArrow& arrow, const LayoutOptions& options);

}  // namespace morvel
