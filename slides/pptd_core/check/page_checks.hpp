#pragma once
// Checks of one page: its keys, its elements, then its animations.

#include <optional>
#include <string_view>

#include "pptd_core/check/field_checks.hpp"

namespace pptd {

struct PageSize {
  double width = 0;
  double height = 0;
};

void check_page(Issues& out, std::string_view file, const YamlValue& page, const NameSet& members,
                const std::optional<PageSize>& size, const ThemeNames& theme);

// The page's animations against the ids of its elements.
void check_animations(Issues& out, std::string_view file, const YamlValue& page,
                      const NameSet& element_ids);

}  // namespace pptd
