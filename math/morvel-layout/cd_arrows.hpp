#pragma once
// The arrows of commutative diagrams and their labels.

#include <string_view>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

// extent: the arrow length the grid fixed (0 or less: none); cell: the width
// to centre in (0 or less: none).
LayoutBox layout_cd_arrow(const nodes::CdArrow& arrow, const LayoutOptions& options, double extent = 0,
                          double cell = 0);
// A vertical arrow of total size L centred on the axis.
LayoutBox layout_cd_vertical_arrow(bool down, const LayoutOptions& options, double length);
// A label in the next smaller style, scaled back to the current one.
LayoutBox layout_cd_label(const ParseNode& label, const LayoutOptions& options);

}  // namespace morvel
