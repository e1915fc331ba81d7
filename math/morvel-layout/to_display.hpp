#pragma once
// Flattening of a box tree into drawables with absolute positions.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "morvel-layout/layout_box.hpp"

namespace morvel {

// Face names by FontId, filled on first use of an id.
class FontNameCache {
 public:
  std::string_view name(FontId id);

 private:
  std::array<std::string_view, kFontIdCount> names_{};
};

// Appends the items of `box` drawn with the left end of its baseline at (x, y)
// and every length multiplied by `scale`. The renderer passes x 0, y = the
// root's height and scale 1, so the top of the formula lies at y 0.
void to_display_list(const LayoutBox& box, std::vector<DisplayItem>& items, FontNameCache& name_cache, double x,
                     double y, double scale);

}  // namespace morvel
