#pragma once
// Formatting that the cells of a table share becomes a named theme table style.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Only the keys the renderer takes from a table style.
const std::vector<std::string_view>& table_cell_style_keys();

std::vector<std::vector<YamlValue*>> collect_table_rows(YamlValue& table);
YamlValue common_cell_style(const std::vector<YamlValue*>& cells, const std::vector<std::string_view>& keys);
YamlValue subtract_style(const YamlValue& style, const YamlValue& base);
std::optional<YamlValue> build_table_style(const YamlValue& cell, const YamlValue& first_row,
                                           const YamlValue* first_column, const std::vector<YamlValue>& bodies);
// What the renderer gives the cell at row r, column c from the style (bands
// skip row 0 and count from row 1 when there is a first-row style).
YamlValue resolve_cell_style(const YamlValue& style, std::size_t r, std::size_t c, std::size_t rows,
                             std::size_t columns);
void overlay_mapping(YamlValue& target, const YamlValue& source);

// Table styles a page at a time, pages taken in order: each table's style is
// its own, named "table{n}" in order of first use. Gives the references put in,
// in document order. `again`, what an earlier take of the same page gave, takes
// that page again with those references and names nothing new: then any number
// of threads may take pages at once.
class TableStyles {
 public:
  std::vector<std::string> take(std::vector<YamlValue>& page, const std::vector<std::string>* again = nullptr);
  const std::vector<std::pair<std::string, YamlValue>>& styles() const { return styles_; }

 private:
  std::vector<std::pair<std::string, YamlValue>> styles_;
  std::map<std::string, std::string> reference_of_;  // signature -> "$table{n}"
};

std::vector<std::pair<std::string, YamlValue>> collect_table_styles(std::vector<std::vector<YamlValue>*>& pages);

}  // namespace pptd::convert
