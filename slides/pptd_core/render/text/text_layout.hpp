#pragma once
// Text element layout: parsed paragraphs into laid-out text groups (paragraph
// CSS, list markers, spans by inline math, small caps and script, engine
// layout, rewrap, alignment and line boxes).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/rich_text.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

struct TextLayoutParams {
  std::vector<MarkupParagraph> paragraphs;
  RunStyle base;
  std::optional<std::string> ea_family;
  std::string element_id = "?";
  double line_height_factor = 1.2;
  std::optional<double> line_height_px;
  float margin_top = 0;
  float box_width = 0;
  bool font_size_given = false;
  bool wrap = true;
  bool valign_middle = false;
  // East Asian vertical text, laid out turned: its CJK characters stand upright.
  bool upright_cjk = false;
  std::uint8_t align = kAlignNone;
};

std::vector<TextGroup> layout_text_element(RenderContext& context, const TextLayoutParams& params);
// The same, letting the paragraphs go once their spans are built (a long text's are
// megabytes).
std::vector<TextGroup> layout_text_element(RenderContext& context, TextLayoutParams&& params);

// A "px" CSS value's number, 0 when missing or unparsable.
float css_px_value(const CssDeclarations& css, const std::string& property);
// "left" 0, "right" 1, "center" 2, "justify"/"distributed" 3, else 255.
std::uint8_t parse_text_align(std::string_view word);

// The group's own layout engine for the rewrap step: the spans in a fresh
// buffer over the defaults; keeps the last buffer it made.
class BufferLineEngine;

// The "  element=... grp ..." and "  grp ml=... line=..." lines of PPTD_TEXT_DEBUG.
std::string text_group_debug_lines(const std::string& element_id, const TextGroup& group);

}  // namespace pptd::render
