#pragma once
// The element's own line breaking: break opportunities (UAX #14 plus one after
// every space), greedy breaking over natural glyph widths, and the test that
// decides whether the engine's own wrapping can stand. All positions are UTF-8
// byte offsets into the paragraph text.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pptd::render {

// Byte offsets of a paragraph (far below 4 GiB); one for every glyph of a long text.
struct GlyphExtent {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  float width = 0;
};

struct BreakOpportunity {
  std::uint64_t position = 0;
  bool mandatory = false;
  bool operator==(const BreakOpportunity&) const = default;
};

// The Unicode line-breaking algorithm's opportunities strictly inside the text.
std::vector<BreakOpportunity> unicode_line_breaks(std::string_view text);
// The same handed to `each` in ascending order as they are found, none held.
void for_each_unicode_line_break(std::string_view text, const std::function<void(const BreakOpportunity&)>& each);

// Opportunities strictly inside the text, UAX #14 ones first at a shared
// position, sorted by position.
std::vector<BreakOpportunity> line_break_opportunities(std::string_view text);

// Ascending positions at which a new line begins (0 is not listed). The
// extents must be sorted by start byte. Linear in the paragraph length for
// non-negative widths.
std::vector<std::uint64_t> greedy_line_breaks(std::string_view text, std::span<const GlyphExtent> extents,
                                              std::span<const BreakOpportunity> opportunities, float limit);
// The same over the text's line_break_opportunities, found as they are reached.
std::vector<std::uint64_t> greedy_line_breaks(std::string_view text, std::span<const GlyphExtent> extents,
                                              float limit);

// True when the engine's line starts and ours differ once both are moved past
// leading spaces, or when one of our breaks touches a space.
bool line_starts_disagree(std::string_view text, std::span<const std::uint64_t> breaks,
                          std::span<const std::uint64_t> engine_starts);

// One glyph of a laid-out line, for justification.
struct LineGlyph {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct LineJustification {
  float extra_per_space = 0;
  std::uint64_t trailing_space_start = UINT64_MAX;  // UINT64_MAX: no trailing spaces
};

// Extra advance per interior space for one line, none when the line has no
// interior space or is within 0.01 of the limit.
std::optional<LineJustification> justify_line(std::string_view text, std::span<const LineGlyph> glyphs,
                                              float limit, float line_width);

// The PPTD_WRAP_DEBUG line for one paragraph, with its trailing line feed.
std::string rewrap_debug_line(std::size_t paragraph, float limit, std::string_view text,
                              std::span<const GlyphExtent> extents, std::span<const std::uint64_t> breaks,
                              std::span<const std::uint64_t> engine_starts);

// True when the variable is present in the environment, even when empty.
bool env_switch_set(const char* name);

// Debug notation of the diagnostic lines: a quoted string with escapes, and a
// float that always shows a fraction ("24.0").
std::string debug_quote(std::string_view text);
std::string debug_float(float value);

}  // namespace pptd::render
