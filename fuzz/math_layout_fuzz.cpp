// TeX math formulas from slides are outside input, and so is everything the
// layout makes of them: whatever parses must lay out in the four main styles
// and flatten into its display list, unless the count refuses it as too large
// (as the renderer does), without crashing, hanging or running out of memory.
#include <cstdint>
#include <string_view>
#include <vector>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto nodes = morvel::parse_formula(text);
  if (!nodes) return 0;
  for (const morvel::MathStyle style :
       {morvel::kDisplayStyle, morvel::kTextStyle, morvel::kScriptStyle, morvel::kScriptScriptStyle}) {
    morvel::LayoutOptions options;
    options.style = style;
    const morvel::LayoutBox box = morvel::layout_expression(*nodes, options);
    const std::size_t count = morvel::display_item_count(box);
    if (count > morvel::kMaxDisplayItems) continue;
    std::vector<morvel::DisplayItem> items;
    morvel::FontNameCache names;
    morvel::to_display_list(box, items, names, 0, box.height, 1);
    // Only dashed rules may come out a dash more or less than counted.
    if (items.size() > count + 64) __builtin_trap();
  }
  return 0;
}
