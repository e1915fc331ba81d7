#pragma once
// Accents over and under a base: glyph accents, outline accents (\vec, the
// wide accents, group braces), stretchy arrows and the \textcircled circle.

#include <string_view>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

struct AccentFlags {
  bool stretchy = false;
  bool shifty = false;
  bool under = false;
};
LayoutBox layout_accent(std::string_view name, const ParseNode* base, AccentFlags flags,
                        const LayoutOptions& options);
// For accent and accentUnder nodes.
LayoutBox layout_accent(const ParseNode& node, const LayoutOptions& options);

}  // namespace morvel
