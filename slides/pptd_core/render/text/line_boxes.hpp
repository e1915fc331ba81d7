#pragma once
// Browser-style line boxes of a laid-out group: per font, ascent and descent
// rounded to whole pixels, the line height truncated to 1/64 px and the
// leading split with the rounded-down half above.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pptd_core/render/text/text_engine.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

// A face's ascent and descent sides at size z with line height h.
struct BoxSides {
  float ascent = 0;
  float descent = 0;
};
BoxSides line_box_sides(FontSystem& fonts, FaceId face, float size, float line_height);

std::optional<FaceId> strut_face(const ParagraphStrut& strut);
ParagraphStrut make_strut(std::uint64_t paragraph, FaceId face, float size, float line_height, std::uint16_t weight);

// Fills `group.line_boxes` (one per layout line of `buffer`) when accepted;
// returns the content height.
float build_line_boxes(FontSystem& fonts, TextGroup& group, const TextBuffer& buffer, bool valign_middle);

}  // namespace pptd::render
