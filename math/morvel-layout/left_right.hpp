#pragma once
// \left ... \middle ... \right groups: delimiters sized to the body.

#include <cstddef>
#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

// The nested \left groups of a body laid out twice, kept from the first pass
// for the second: only \middle delimiters differ between the passes, and a
// nested group sizes its own, so laying it out again would only double the
// work at every level of nesting.
struct LeftRightReuse {
  struct Entry {
    const nodes::LeftRight* node = nullptr;
    LayoutOptions options;
    LayoutBox box;
  };
  bool replay = false;
  std::vector<Entry> entries;
  std::size_t next = 0;
};

LayoutBox layout_left_right(const nodes::LeftRight& lr, const LayoutOptions& options);
// True when a \middle occurs in the node outside any nested \left group;
// math choices follow the style.
bool contains_middle(const ParseNode& node, MathStyle style);
bool contains_middle(const NodeList& body, MathStyle style);
// The delimiter size for a body of this height and depth.
double left_right_size(double height, double depth, MathStyle style);

}  // namespace morvel
