#pragma once
// Table layout: column and row edges, the span grid, cell placement and the
// table style that applies to each cell. The one prepared form that both the
// table element and its drawing read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::render {

// Per cell records are kept small: a table may have millions of cells.
struct TableCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::uint32_t row_span = 1;
  std::uint32_t col_span = 1;
  std::uint32_t index = 0;  // into PreparedTable::cell_mappings
};

struct GridSlot {
  enum class Kind : std::uint8_t { free, origin, covered };
  Kind kind = Kind::free;
  std::uint32_t cell = 0;
  bool operator==(const GridSlot&) const = default;
};

struct PreparedTable {
  std::vector<float> column_edges;  // C + 1, relative to the table box, points
  std::vector<float> row_edges;     // R + 1
  std::vector<TableCell> cells;     // placement order
  std::vector<const YamlValue*> cell_mappings;
  std::vector<std::vector<GridSlot>> grid;  // R rows of C slots
  // Merged table style per cell (null: none), held in `merged_styles`: cells in the
  // same band and edge rows and columns share one.
  std::vector<const YamlValue*> cell_styles;
  std::vector<std::shared_ptr<const YamlValue>> merged_styles;
  std::size_t rows = 0;
  std::size_t columns = 0;

  // Right edge of a cell, its span clamped to the grid.
  float cell_right(const TableCell& cell) const;
  float cell_bottom(const TableCell& cell) const;
};

// The element's table style: its `style` mapping, or the theme's
// `tableStyles` entry it names (with or without a leading "$").
const YamlValue* find_table_style(const YamlValue& element, const YamlValue* theme);

// None when the table draws nothing (`rows` or `columnWidths` missing or empty).
std::optional<PreparedTable> prepare_table(const YamlValue& element, float width, float height,
                                           const YamlValue* table_style);

}  // namespace pptd::render
