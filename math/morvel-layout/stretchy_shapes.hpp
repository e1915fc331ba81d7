#pragma once
// Stretchy shapes assembled from long path pieces, and the tall vertical
// bars used by delimiters of any height.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel-layout/layout_box.hpp"

namespace morvel {

// The shape for a label at a width in em: commands centred on y 0 spanning
// x 0 to width, and the shape's height. Nothing for an unknown label or an
// unreadable piece.
std::optional<std::pair<std::vector<PathCommand>, double>> stretchy_shape(std::string_view label, double width);

// A filled single or double bar of at least the given total height, rounded
// up to whole units; with exact_height (the \big family) exactly that tall.
LayoutBox tall_bar(bool double_bar, bool exact_height, double height, const LayoutOptions& options);

}  // namespace morvel
