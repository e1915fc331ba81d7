#pragma once
// Delimiters at a requested total size: a glyph of the ordinary or a size
// face, one filled outline, or a stack of pieces centred on the axis.

#include <string_view>

#include "morvel-layout/layout_box.hpp"

namespace morvel {

LayoutBox make_delimiter(std::string_view delim, double target, const LayoutOptions& options);
// The filled bar between brace pieces: width 0.88889, the given height.
LayoutBox make_brace_extender(double height, const LayoutOptions& options);
// The filled outline of \shortmid: height h above the baseline, depth d below.
LayoutBox shortmid_bar(double height, double depth, double width, const LayoutOptions& options);

}  // namespace morvel
