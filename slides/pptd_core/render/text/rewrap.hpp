#pragma once
// Rewrap of a text group: the element's own line breaks replace the engine's
// word-or-glyph wrapping whenever the two disagree, as explicit line feeds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/render/text/line_breaking.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

// One glyph of a laid-out line; bytes count from the start of the
// line-feed-separated line of text it belongs to. The line breaker reads the same
// extents, so a measured line's glyphs are handed to it without a copy.
using EngineGlyph = GlyphExtent;

// One layout line; `paragraph` is the index of the line-feed-separated line.
struct EngineLine {
  std::uint64_t paragraph = 0;
  std::vector<EngineGlyph> glyphs;
  float width = 0;
};

// What the rewrap needs of the text engine: the spans laid out at a width,
// with or without its own wrapping.
class LineLayoutEngine {
 public:
  virtual ~LineLayoutEngine() = default;
  virtual std::vector<EngineLine> layout(const std::vector<TextSpan>& spans, float width, bool wrap) = 0;
  // The same unwrapped, where only the lines in `full` (ascending) need all their glyphs;
  // an engine may give the others their first glyph alone.
  virtual std::vector<EngineLine> layout_lines(const std::vector<TextSpan>& spans, float width,
                                               const std::vector<std::uint64_t>& full) {
    (void)full;
    return layout(spans, width, false);
  }
};

// `lines` is the engine's wrapped layout of `group.spans`; it is replaced by an
// unwrapped layout of the rebuilt spans when any paragraph disagrees. Of `lines` only
// the smallest glyph start of each line is read.
void rewrap_text_block(TextGroup& group, LineLayoutEngine& engine, float limit, std::vector<EngineLine>& lines);

// The element's own breaks, per paragraph, from an unwrapped layout of the group's
// spans; made before the wrapped layout exists, so a long text's two layouts are never
// held at once.
struct RewrapPlan {
  std::vector<std::vector<std::uint64_t>> breaks;
  std::vector<std::string> texts;  // each paragraph's text, without its closing line feed
  std::optional<std::vector<std::vector<GlyphExtent>>> extents;  // kept only for the debug lines
};
RewrapPlan plan_rewrap(const TextGroup& group, std::vector<EngineLine> measured, float limit);

// The second half of `rewrap_text_block`, for a plan made from the same spans.
void apply_rewrap(TextGroup& group, LineLayoutEngine& engine, float limit, std::vector<EngineLine>& lines,
                  const RewrapPlan& plan);

// Step of the rewrap exposed for tests: the group's spans and per-paragraph
// lists rebuilt with a line feed at each break (per paragraph, ascending);
// returns the justification candidate lines.
std::vector<std::uint64_t> rebuild_group_at_breaks(TextGroup& group,
                                                   const std::vector<std::vector<std::uint64_t>>& breaks);

}  // namespace pptd::render
