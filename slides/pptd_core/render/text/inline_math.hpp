#pragma once
// Inline TeX formulas in text runs: "\(" … "\)" segments laid out with the
// math layout and stood for in the engine text by one U+FFFC whose advance
// and size leave the formula's room.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/rich_text.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

struct MathSegment {
  std::string text;
  bool formula = false;
  bool operator==(const MathSegment&) const = default;
};

std::vector<MathSegment> split_math_segments(std::string_view text);

// Appends the placeholder span and the MathRun to the group; false (nothing
// appended) when the formula cannot be laid out.
bool layout_inline_math(RenderContext& context, TextGroup& group, const RunStyle& style, const std::string& primary,
                        const LineHeightRule& rule, std::optional<std::size_t> background, const std::string& source);

}  // namespace pptd::render
