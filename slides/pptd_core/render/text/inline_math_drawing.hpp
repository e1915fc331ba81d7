#pragma once
// Painting a laid-out inline formula (its display list, in em) onto a canvas:
// glyphs as filled outlines of the math faces (with the Main-Regular and CJK
// fallback chain), rules and boxes as rectangles, vector paths filled or
// stroked. Faces and outlines come from the process-wide caches of
// morvel-font-loader, so several threads may draw distinct formulas at once.

#include <cstddef>
#include <span>

#include "base/result.hpp"
#include "morvel-layout/layout_box.hpp"
#include "pptd_core/render/canvas.hpp"

namespace pptd::render {

// Where a formula lands. An item at (x, y) em goes to the pixel
//   X = origin_x + scale × (pen_x + font_px × x)
//   Y = origin_y + scale × (baseline_y + font_px × (y − ascent_em))
// and an em length becomes scale × font_px pixels.
struct MathPlacement {
  float origin_x = 0, origin_y = 0;  // whole-pixel offset of the caller's space in the canvas
  float pen_x = 0;                   // the formula's left edge, layout units
  float baseline_y = 0;              // its baseline, layout units
  float scale = 1;                   // render scale (pixels per layout unit)
  bool solid_white = false;          // mask mode: every item opaque white
};

// The laid-out formula: the items of to_display_list (baseline at y = ascent_em)
// and the pixels of layout space per em (max(run font size, 1)).
struct MathRunView {
  std::span<const morvel::DisplayItem> items;
  double ascent_em = 0;
  float font_px = 1;
};

struct MathDrawStats {
  std::size_t glyphs_drawn = 0;
  std::size_t glyphs_missing = 0;  // no face of the glyph's chain had it
  std::size_t shapes_drawn = 0;    // rules, boxes and paths that reached the canvas
};

// Fails, drawing nothing, with "Missing required font <name>" or "font cache poisoned".
base::Result<MathDrawStats> draw_inline_math(Canvas& canvas, const MathRunView& run, const MathPlacement& at);

// What the text painter and the table cells call: a formula that cannot be
// drawn is left out silently and the rest of the text is unaffected.
void draw_math(Canvas& canvas, const MathRunView& run, const MathPlacement& at);

}  // namespace pptd::render
