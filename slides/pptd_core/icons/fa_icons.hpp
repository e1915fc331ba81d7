#pragma once
// Glyphs of the three free icon sets, looked up by set prefix and name.

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"

namespace pptd {

struct IconTuple {
  double width = 0;
  double height = 0;
  std::string path;  // SVG path data in a width x height view box
};

struct IconNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <typename V>
using IconNameMap = std::unordered_map<std::string, V, IconNameHash, std::equal_to<>>;

struct IconTable {
  IconNameMap<IconTuple> fas;
  IconNameMap<IconTuple> far;
  IconNameMap<IconTuple> fab;
  IconNameMap<std::string> alias;
};

// Reads a table document; the error text is the JSON reader's.
base::Result<IconTable> parse_icon_table(std::string_view json);

// The embedded table, built on first use; a defective build stops the process.
const IconTable& load_icon_table();

// set is "fas", "far" or "fab"; an alias name is replaced by its icon name first.
const IconTuple* lookup_icon(std::string_view set, std::string_view name);

}  // namespace pptd
