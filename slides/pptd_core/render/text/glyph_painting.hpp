#pragma once
// The laid-out lines of one engine buffer drawn into a pixmap: span
// backgrounds, glyphs on whole device pixels vertically and quarter pixels
// horizontally, synthetic bold and italic, super- and subscript shifts, then
// underlines and strikethroughs. Reports where inline formulas go.

#include <cstdint>
#include <utility>
#include <vector>

#include "pptd_core/render/color.hpp"
#include "pptd_core/render/pixmap.hpp"
#include "pptd_core/render/transform.hpp"
#include "pptd_core/render/text/text_engine.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

struct FormulaPlaceholder {
  std::size_t index = 0;  // into the group's math runs
  float x = 0;            // layout units, with the justification shift
  float y = 0;            // the line's baseline with its shift
};

struct BlockGlyphLists {
  const std::vector<std::pair<std::uint64_t, float>>* top_margins = nullptr;
  const std::vector<JustificationEntry>* justifications = nullptr;
  // One vertical offset per layout line (not per engine line).
  const std::vector<float>* line_offsets = nullptr;
  const std::vector<Color>* span_backgrounds = nullptr;
};

// `a` maps layout units to device pixels (rectangles); only the translation of
// `b` (a scaled by 1 / scale) is used, rounded, as the glyph origin.
void paint_block_glyphs(const TextBuffer& buffer, FontSystem& fonts, Pixmap& target, const Transform& a,
                        const Transform& b, bool mask_mode, const BlockGlyphLists& lists, float scale,
                        float y_offset, std::vector<FormulaPlaceholder>* placeholders);

// Anti-aliased, source-over; nothing for an empty or non-finite rectangle.
void fill_rect_transformed(Pixmap& target, const Transform& transform, const Color& color, float x, float y,
                           float w, float h);

// Source-over of a 1 × 1 square at device (x, y) (any fraction) in `color`
// (straight alpha): the area it covers of each pixel blended directly.
void blend_unit_square(Pixmap& target, float x, float y, const Color& color);

// Text of a glyph for debug lines: its first characters up to 4 bytes.
std::string glyph_debug_text(std::string_view text);

}  // namespace pptd::render
