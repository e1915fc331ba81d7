#pragma once
// Reading the cells of `data.rows`: numbers, category texts, and the rows a series
// keeps under its `dataFilter`.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::render::chart {

// The cell at the column, or null (no column, or a short row).
const YamlValue* row_cell(const YamlValue& row, std::optional<std::size_t> column);
// A number, or a string that, trimmed, parses as one; none otherwise.
std::optional<double> cell_number(const YamlValue* cell);
// A category label: booleans as true/false, numbers as their shortest text, strings
// as they are, anything else empty.
std::string category_cell_text(const YamlValue* cell);
// Same kind and content; integers never equal floats; NaN equals NaN.
bool cells_equal(const YamlValue& a, const YamlValue& b);
// The rows a series draws: those whose `dataFilter.col` cell equals `dataFilter.value`,
// or every row.
std::vector<const YamlValue*> filter_rows(const std::vector<std::string>& cols,
                                          const std::vector<const YamlValue*>& rows, const YamlValue& series);

}  // namespace pptd::render::chart
