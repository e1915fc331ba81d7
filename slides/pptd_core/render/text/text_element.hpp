#pragma once
// Text elements: the content keys read into layout parameters, the layout,
// the vertical placement and extent, and the drawing into the element layer
// (upright, turned afterwards when the element is rotated or flipped).

#include <optional>
#include <string_view>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/text_layout.hpp"
#include "pptd_core/render/text/text_painting.hpp"

namespace pptd::render {

// The element's `content` with its theme text style ("$name") merged under it.
std::optional<YamlValue> effective_text_content(const YamlValue& element, const YamlValue* theme);
// The same without a copy: the content itself, or `merged_style` holding the merge.
const YamlValue* effective_text_content(const YamlValue& element, const YamlValue* theme,
                                       std::optional<YamlValue>& merged_style);

// Layout parameters of a content mapping (without the paragraphs); `box_width`
// from the bounds. Also the vertical placement word of `align`.
struct TextContentKeys {
  TextLayoutParams params;
  std::string_view text;  // in the content, which must outlive the keys
  bool valign_bottom = false;
};
std::optional<TextContentKeys> read_text_content(const YamlValue& content, float box_width,
                                                 const std::string& element_id);

// Paragraphs of the markup, or one plain paragraph when it gives none. Past
// kMaxLaidOutTextBytes of text the rest is left out, with a warning naming `owner`.
inline constexpr std::size_t kMaxLaidOutTextBytes = 256 * 1024;
std::vector<MarkupParagraph> text_paragraphs(std::string_view text, const RunStyle& base, std::string_view owner = {});

// Laid out and placed: the paint record (groups, offsets, painting keys) and
// the right edge of the drawn text.
struct PlacedText {
  TextPaintRecord record;
  float right = 0;
  float left = 0;  // below 0 when a centred or right-aligned line runs out past the box's left edge
};
PlacedText place_text(RenderContext& context, const YamlValue& content, const TextContentKeys& keys, float box_width,
                      float box_height);

void draw_text_element(Canvas& page, const YamlValue& element, RenderContext& context);

}  // namespace pptd::render
