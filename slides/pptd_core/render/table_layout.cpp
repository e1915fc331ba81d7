#include "pptd_core/render/table_layout.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <string>

#include "pptd_core/document/yaml_access.hpp"

namespace pptd::render {
namespace {

std::optional<double> number_of(const YamlValue& v) { return yaml_as_f64(&v); }

// Inserts each pair of the style in its order; a key already present keeps its place.
void insert_style(YamlValue& into, const YamlValue* style) {
  if (!style) return;
  const YamlValue& s = style->untagged();
  if (!s.is_mapping()) return;
  for (const YamlPair& p : s.pairs()) {
    if (!p.key.untagged().is_string()) continue;
    into.set(p.key.untagged().as_string(), p.value);
  }
}

std::uint32_t span_of(const YamlValue& cell, const char* key) {
  std::optional<double> v = yaml_as_f64(yaml_lookup(cell, key));
  if (!v || std::isnan(*v)) return 1;
  double clamped = std::max(*v, 1.0);
  // Truncated; an absurd span is clamped to the grid wherever it is used.
  return clamped >= 1e9 ? static_cast<std::uint32_t>(1e9) : static_cast<std::uint32_t>(clamped);
}

}  // namespace

float PreparedTable::cell_right(const TableCell& cell) const {
  return column_edges[std::min(std::size_t{cell.column} + cell.col_span, columns)];
}

float PreparedTable::cell_bottom(const TableCell& cell) const {
  return row_edges[std::min(std::size_t{cell.row} + cell.row_span, rows)];
}

const YamlValue* find_table_style(const YamlValue& element, const YamlValue* theme) {
  const YamlValue* style = yaml_lookup(element, "style");
  if (!style) return nullptr;
  if (style->is_mapping()) return style;
  if (!style->is_string()) return nullptr;
  std::string_view name = style->as_string();
  if (!name.empty() && name.front() == '$') name.remove_prefix(1);
  if (!theme) return nullptr;
  const YamlValue* styles = yaml_get_mapping(*theme, "tableStyles");
  if (!styles) return nullptr;
  return yaml_get_mapping(*styles, name);
}

std::optional<PreparedTable> prepare_table(const YamlValue& element, float width, float height,
                                           const YamlValue* table_style) {
  const std::vector<YamlValue>* rows = yaml_get_seq(element, "rows");
  const std::vector<YamlValue>* widths = yaml_get_seq(element, "columnWidths");
  if (!rows || rows->empty() || !widths || widths->empty()) return std::nullopt;
  PreparedTable t;
  t.columns = widths->size();
  t.rows = rows->size();

  t.column_edges.push_back(0.0f);
  std::optional<double> last_width = number_of(widths->back());
  for (std::size_t i = 0; i < t.columns; ++i) {
    std::optional<double> f = number_of((*widths)[i]);
    double fraction = f ? *f : last_width ? *last_width : 1.0 / static_cast<double>(t.columns);
    t.column_edges.push_back(t.column_edges.back() + static_cast<float>(fraction * width));
  }

  const std::vector<YamlValue>* heights = yaml_get_seq(element, "rowHeights");
  const double even = 1.0 / static_cast<double>(t.rows);
  std::vector<double> weights;
  double sum = 0;
  for (std::size_t r = 0; r < t.rows; ++r) {
    std::optional<double> w;
    if (heights && r < heights->size()) w = number_of((*heights)[r]);
    if (!w && heights && !heights->empty()) w = number_of(heights->back());
    double weight = w.value_or(even);
    if (!std::isfinite(weight) || weight <= 0) weight = even;
    weights.push_back(weight);
    sum += weight;
  }
  t.row_edges.push_back(0.0f);
  for (double weight : weights) t.row_edges.push_back(t.row_edges.back() + static_cast<float>(weight / sum * height));

  t.grid.assign(t.rows, std::vector<GridSlot>(t.columns));
  for (std::size_t r = 0; r < t.rows; ++r) {
    const YamlValue& row = (*rows)[r].untagged();
    if (!row.is_sequence()) continue;
    std::size_t col = 0;
    for (const YamlValue& item : row.items()) {
      while (col < t.columns && t.grid[r][col].kind != GridSlot::Kind::free) ++col;
      if (col >= t.columns) break;
      const YamlValue& cell = item.untagged();
      if (!cell.is_mapping()) {
        ++col;
        continue;
      }
      // Counts fit in 32 bits: each cell and column is a value held in memory.
      TableCell placed{std::uint32_t(r), std::uint32_t(col), span_of(cell, "rowSpan"), span_of(cell, "colSpan"),
                       std::uint32_t(t.cell_mappings.size())};
      t.cell_mappings.push_back(&cell);
      const std::size_t k = t.cells.size();
      t.cells.push_back(placed);
      const std::size_t row_end = std::min(t.rows, r + placed.row_span);
      const std::size_t col_end = std::min(t.columns, col + placed.col_span);
      for (std::size_t rr = r; rr < row_end; ++rr) {
        for (std::size_t cc = col; cc < col_end; ++cc) {
          t.grid[rr][cc] = {rr == r && cc == col ? GridSlot::Kind::origin : GridSlot::Kind::covered, std::uint32_t(k)};
        }
      }
      col += placed.col_span;
    }
  }

  const YamlValue* style = table_style ? &table_style->untagged() : nullptr;
  if (style && !style->is_mapping()) style = nullptr;
  if (!style) {
    t.cell_styles.resize(t.cells.size());
    return t;
  }
  const YamlValue* cell_style = yaml_get_mapping(*style, "cellStyle");
  const YamlValue* first_row = yaml_get_mapping(*style, "firstRowStyle");
  const YamlValue* last_row = yaml_get_mapping(*style, "lastRowStyle");
  const YamlValue* first_column = yaml_get_mapping(*style, "firstColumnStyle");
  const YamlValue* last_column = yaml_get_mapping(*style, "lastColumnStyle");
  const std::vector<YamlValue>* bands = yaml_get_seq(*style, "bodyStyles");
  const YamlValue* row_over = yaml_lookup(*style, "rowOverColumn");
  const bool column_over_row = row_over && row_over->is_bool() && !row_over->as_bool();
  // A cell's style is given by its band and by which edge rows and columns it is in,
  // so the cells of a large table share a handful of merged styles.
  using Sources = std::tuple<const YamlValue*, const YamlValue*, const YamlValue*>;
  std::map<Sources, const YamlValue*> merged_of;
  t.cell_styles.reserve(t.cells.size());
  for (const TableCell& cell : t.cells) {
    const YamlValue* band = nullptr;
    if (cell.row != 0 && bands && !bands->empty()) {
      std::size_t i = first_row ? cell.row - 1 : cell.row;
      band = &(*bands)[i % bands->size()];
      if (!band->untagged().is_mapping()) band = nullptr;
    }
    const YamlValue* column_style = cell.column == 0                             ? first_column
                                    : cell.column + cell.col_span == t.columns ? last_column
                                                                               : nullptr;
    const YamlValue* row_style = cell.row == 0                          ? first_row
                                 : cell.row + cell.row_span == t.rows ? last_row
                                                                      : nullptr;
    auto [it, fresh] = merged_of.try_emplace(Sources{band, column_style, row_style}, nullptr);
    if (fresh) {
      YamlValue merged = YamlValue::mapping();
      insert_style(merged, cell_style);
      insert_style(merged, band);
      insert_style(merged, column_over_row ? row_style : column_style);
      insert_style(merged, column_over_row ? column_style : row_style);
      if (!merged.pairs().empty()) {
        t.merged_styles.push_back(std::make_shared<const YamlValue>(std::move(merged)));
        it->second = t.merged_styles.back().get();
      }
    }
    t.cell_styles.push_back(it->second);
  }
  return t;
}

}  // namespace pptd::render
