#pragma once
// The standard table styles by id (generated), for tables that name one their
// deck does not define.

#include <span>
#include <string_view>

namespace pptd::convert {

struct StandardTableStyle {
  std::string_view id;    // upper case, with braces
  std::string_view name;
  std::string_view xml;   // one tblStyle element; empty for a style not carried
};

const std::span<const StandardTableStyle> standard_table_styles();

}  // namespace pptd::convert
