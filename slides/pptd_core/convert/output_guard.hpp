#pragma once
// The last look at a page before it is written: what `check` would reject is
// mended where a mend keeps the content, and reported as a warning otherwise.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

struct GuardContext {
  const std::optional<YamlValue>& theme;           // the manifest's theme
  const std::unordered_set<std::string>& members;  // media paths the package holds
  double width = 0, height = 0;
};

// Returns the number of findings (mended or reported).
std::size_t guard_page_for_check(YamlValue& page, std::string_view page_path, const GuardContext& context);

}  // namespace pptd::convert
