#pragma once
// One slide to one page: layout and master through relationships, the colour
// map, the rewritten parts, inherited elements (cached), the slide's own
// elements, notes and background.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/convert/conversion_state.hpp"
#include "pptd_core/convert/richtext/table_style_parts.hpp"

namespace pptd::convert {

// Safe to call for several slides at once: the page's pictures and log are kept
// in `work` for the slide's turn (see slide_batch.hpp).
base::Result<PageRecord> convert_slide(ConversionState& state, SlideWork& work, std::string_view target,
                                       std::uint64_t slide_number);

// A master's or layout's elements, kept apart from the placeholders slides fill.
InheritedElements convert_inherited_part(const ConversionState& state, const ThemeParts& theme,
                                         std::optional<std::string_view> rewritten_text, const XmlNode& tree,
                                         const std::optional<std::string>& rels_text,
                                         std::string_view part_path, const XmlNode* sp_def,
                                         std::optional<std::uint64_t> slide_number = std::nullopt,
                                         const richtext::TableStyleLookup* table_styles = nullptr);

// Whether a shape that is no placeholder holds a slide-number field: such a
// part's elements differ from slide to slide.
bool shows_slide_number(const XmlNode& tree);

void append_elements(std::vector<YamlValue>& to, std::vector<YamlValue> from);

}  // namespace pptd::convert
