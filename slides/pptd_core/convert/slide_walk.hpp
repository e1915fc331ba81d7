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

std::vector<YamlValue> convert_inherited_part(ConversionState& state, const std::string& key,
                                              std::optional<std::string_view> rewritten_text, const XmlNode& tree,
                                              const std::optional<std::string>& rels_text,
                                              std::string_view part_path);

bool keeps_inherited_element(const std::set<std::string>& placeholder_names, const YamlValue& element);

void append_elements(std::vector<YamlValue>& to, std::vector<YamlValue> from);

}  // namespace pptd::convert
