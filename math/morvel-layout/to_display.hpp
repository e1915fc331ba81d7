#pragma once
// Flattening of a box tree into drawables with absolute positions.

#include <array>
#include <cstddef>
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

// A box tree that draws one subtree in several places (nested \pmb doubles
// its body at every level) flattens into far more items than it holds boxes.
// No real formula comes near this many; the renderer refuses larger ones.
inline constexpr std::size_t kMaxDisplayItems = std::size_t{1} << 16;

// The number of items `to_display_list` would append for `box`, a shared
// subtree counted at every place it is drawn, without building them. Counting
// stops past `limit`: the result is then limit + 1.
std::size_t display_item_count(const LayoutBox& box, std::size_t limit = kMaxDisplayItems);

}  // namespace morvel
