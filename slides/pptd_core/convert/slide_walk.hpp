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

namespace pptd::convert {

base::Result<PageRecord> convert_slide(ConversionState& state, std::string_view target, std::uint64_t slide_number);

// The same in three steps, so that the costly middle one (which reads nothing but
// its arguments) can run on another thread ahead of the slide's turn.
struct SlideParts {
  std::string slide_path;
  std::string slide_text;
  std::optional<std::string> slide_rels;
  std::optional<std::string> layout_path, layout_text, layout_rels;
  std::optional<std::string> master_path, master_text, master_rels;
  ColorMap color_map;
};
base::Result<SlideParts> locate_slide(ConversionState& state, std::string_view target);
RewrittenPart rewrite_slide_part(std::string_view slide_text, const ColorMap& color_map, const ThemeColors& colors);
base::Result<PageRecord> convert_located_slide(ConversionState& state, const SlideParts& parts, RewrittenPart slide,
                                               std::uint64_t slide_number);

std::vector<YamlValue> convert_inherited_part(ConversionState& state, const std::string& key,
                                              std::string_view rewritten_text, const XmlNode& tree,
                                              const std::optional<std::string>& rels_text,
                                              std::string_view part_path);

bool keeps_inherited_element(const std::set<std::string>& placeholder_names, const YamlValue& element);

void append_elements(std::vector<YamlValue>& to, std::vector<YamlValue> from);

}  // namespace pptd::convert
