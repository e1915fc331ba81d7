#pragma once
// Matrices, alignments and the other array environments, and the
// commutative-diagram grid laid out in two passes.

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

LayoutBox layout_array(const nodes::Array& array, const LayoutOptions& options);
LayoutBox layout_cd_grid(const nodes::Array& array, const LayoutOptions& options);

}  // namespace morvel
