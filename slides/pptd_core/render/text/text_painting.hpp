#pragma once
// One laid-out text element drawn into its layer: the element and paragraph
// backgrounds, every group's glyphs, list markers and inline formulas, with a
// blurred text shadow and a gradient fill of the glyphs when asked for.

#include <optional>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/pixmap.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/glyph_painting.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

struct TextShadow {
  Color color;
  float blur = 0;
  float dx = 0, dy = 0;
};

struct TextPaintRecord {
  std::vector<TextGroup> groups;
  std::optional<YamlValue> gradient;
  std::optional<TextShadow> shadow;
  std::optional<Color> background;
  float content_height = 0;
  float valign_offset = 0;
  float box_width = 0, box_height = 0;
  float font_size = 16;
};

// (neg_x, neg_y): the target's origin on the page, negated, in device pixels.
void paint_text_element(Pixmap& target, RenderContext& context, const YamlValue& element,
                        const TextPaintRecord& record, float neg_x, float neg_y);

// The group's list markers beside their items. `a` maps the group's layout
// points (its margin applied) to target pixels; `group_top` is the group's
// top within the text and `y_offset` the text's vertical offset.
void paint_list_markers(const TextGroup& group, FontSystem& fonts, Pixmap& surface, const Transform& a,
                        float group_top, float y_offset, float font_size, float scale, bool mask_mode);

// Top and bottom of engine line n's layout lines: by their line boxes when
// the group has them (one per layout line), else by the engine's lines.
std::optional<std::pair<float, float>> engine_line_extent(const TextGroup& group, std::uint64_t n);

}  // namespace pptd::render
