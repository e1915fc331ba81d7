#include "pptd_core/convert/table_styles.hpp"

#include <map>

#include "pptd_core/convert/text_styles.hpp"

namespace pptd::convert {
namespace {

const YamlValue* lookup(const YamlValue& m, std::string_view key) { return m.is_mapping() ? m.find(key) : nullptr; }

bool same_entry(const YamlValue& a, const YamlValue& b, std::string_view key) {
  const YamlValue* x = lookup(a, key);
  const YamlValue* y = lookup(b, key);
  if (!x || !y) return !x && !y;
  return *x == *y;
}

bool is_table(const YamlValue& e) {
  if (!e.is_mapping()) return false;
  const YamlValue* t = e.find("elementType");
  return t && t->is_string() && t->as_string() == "table";
}

std::size_t longest_row(const std::vector<std::vector<YamlValue*>>& rows) {
  std::size_t n = 0;
  for (const auto& r : rows) n = std::max(n, r.size());
  return n;
}

std::size_t key_count(const YamlValue& style, std::string_view key) {
  const YamlValue* v = lookup(style, key);
  return v && v->is_mapping() ? v->pairs().size() : 0;
}

// Every value the style gives a cell is the cell's own.
bool style_fits(const YamlValue& style, const std::vector<std::vector<YamlValue*>>& rows, std::size_t columns) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      YamlValue resolved = resolve_cell_style(style, r, c, rows.size(), columns);
      for (const YamlPair& p : resolved.pairs()) {
        const YamlValue* own = rows[r][c]->find(p.key.as_string());
        if (!own || *own != p.value) return false;
      }
    }
  return true;
}

}  // namespace

const std::vector<std::string_view>& table_cell_style_keys() {
  static const std::vector<std::string_view> keys = {"color", "fontSize", "fontFamily", "bold", "fill", "border", "align"};
  return keys;
}

std::vector<std::vector<YamlValue*>> collect_table_rows(YamlValue& table) {
  std::vector<std::vector<YamlValue*>> out;
  YamlValue* rows = table.find("rows");
  if (!rows || !rows->untagged().is_sequence()) return out;
  for (YamlValue& row : rows->untagged().items()) {
    YamlValue& r = row.untagged();
    if (!r.is_sequence()) continue;
    std::vector<YamlValue*> cells;
    for (YamlValue& cell : r.items())
      if (cell.untagged().is_mapping()) cells.push_back(&cell.untagged());
    out.push_back(std::move(cells));
  }
  return out;
}

YamlValue common_cell_style(const std::vector<YamlValue*>& cells, const std::vector<std::string_view>& keys) {
  YamlValue style = YamlValue::mapping();
  if (cells.empty()) return style;
  for (std::string_view key : keys) {
    const YamlValue* first = cells.front()->find(key);
    if (!first) continue;
    bool all = true;
    for (const YamlValue* c : cells) {
      const YamlValue* v = c->find(key);
      if (!v || *v != *first) {
        all = false;
        break;
      }
    }
    if (all) style.set(key, *first);
  }
  return style;
}

YamlValue subtract_style(const YamlValue& style, const YamlValue& base) {
  YamlValue out = YamlValue::mapping();
  for (const YamlPair& p : style.pairs()) {
    const YamlValue* b = lookup(base, p.key.as_string());
    if (b && *b == p.value) continue;
    out.pairs().push_back(p);
  }
  return out;
}

std::optional<YamlValue> build_table_style(const YamlValue& cell, const YamlValue& first_row,
                                           const YamlValue* first_column, const std::vector<YamlValue>& bodies) {
  YamlValue style = YamlValue::mapping();
  if (!cell.pairs().empty()) style.set("cellStyle", cell);
  if (!first_row.pairs().empty()) style.set("firstRowStyle", first_row);
  bool has_column = first_column && !first_column->pairs().empty();
  if (has_column) style.set("firstColumnStyle", *first_column);
  if (!bodies.empty()) style.set("bodyStyles", YamlValue::sequence(bodies));
  if (!bodies.empty() || has_column) style.set("rowOverColumn", YamlValue::boolean(true));
  if (style.pairs().empty()) return std::nullopt;
  return style;
}

void overlay_mapping(YamlValue& target, const YamlValue& source) {
  if (!source.is_mapping()) return;
  for (const YamlPair& p : source.pairs()) target.set(p.key.as_string(), p.value);
}

YamlValue resolve_cell_style(const YamlValue& style, std::size_t r, std::size_t c, std::size_t rows,
                             std::size_t columns) {
  YamlValue out = YamlValue::mapping();
  if (const YamlValue* cell = lookup(style, "cellStyle")) overlay_mapping(out, *cell);
  const YamlValue* first_row = lookup(style, "firstRowStyle");
  bool first_row_style = first_row && first_row->is_mapping();
  const YamlValue* bodies = lookup(style, "bodyStyles");
  if (r != 0 && bodies && bodies->is_sequence() && !bodies->items().empty()) {
    std::size_t i = first_row_style ? r - 1 : r;
    overlay_mapping(out, bodies->items()[i % bodies->items().size()]);
  }
  const YamlValue* column = nullptr;
  if (c == 0) column = lookup(style, "firstColumnStyle");
  else if (columns > 0 && c + 1 == columns) column = lookup(style, "lastColumnStyle");
  const YamlValue* row = nullptr;
  if (r == 0) row = first_row;
  else if (r + 1 == rows) row = lookup(style, "lastRowStyle");
  const YamlValue* roc = lookup(style, "rowOverColumn");
  if (roc && roc->is_bool() && !roc->as_bool()) {
    if (row) overlay_mapping(out, *row);
    if (column) overlay_mapping(out, *column);
  } else {
    if (column) overlay_mapping(out, *column);
    if (row) overlay_mapping(out, *row);
  }
  return out;
}

std::vector<std::string> TableStyles::take(std::vector<YamlValue>& page, const std::vector<std::string>* again) {
  const auto& keys = table_cell_style_keys();
  std::vector<std::string> given;
  auto& styles = styles_;
  auto& reference_of = reference_of_;
  {
    for (YamlValue& element : page) {
      YamlValue& table = element.untagged();
      if (!is_table(table) || table.find("style")) continue;
      auto rows = collect_table_rows(table);
      bool spans = false;
      for (const auto& row : rows)
        for (const YamlValue* cell : row) spans = spans || cell->find("rowSpan") || cell->find("colSpan");
      if (spans) continue;
      const YamlValue* widths = table.find("columnWidths");
      std::size_t columns = widths && widths->is_sequence() ? widths->items().size() : longest_row(rows);
      if (rows.empty() || columns == 0) continue;
      // The renderer's last column is the one at the end of columnWidths.
      std::size_t grid_columns = widths && widths->is_sequence() ? widths->items().size() : 0;

      std::vector<YamlValue*> all;
      for (const auto& row : rows) all.insert(all.end(), row.begin(), row.end());
      YamlValue cell_style = common_cell_style(all, keys);
      YamlValue first_row = subtract_style(common_cell_style(rows[0], keys), cell_style);
      std::vector<YamlValue> bodies;
      if (rows.size() >= 3) {
        std::vector<YamlValue> bands;
        bool all_fill = true;
        for (std::size_t r = 1; r < rows.size(); ++r) {
          bands.push_back(subtract_style(common_cell_style(rows[r], {"fill"}), cell_style));
          all_fill = all_fill && bands.back().find("fill");
        }
        if (all_fill) {
          bool equal = true;
          for (const auto& b : bands) equal = equal && b == bands[0];
          if (equal) {
            if (!same_entry(bands[0], first_row, "fill")) bodies = {bands[0]};
          } else if (bands.size() >= 2) {
            bool alternate = true;
            for (std::size_t j = 0; j < bands.size(); ++j) alternate = alternate && bands[j] == bands[j % 2];
            // The renderer counts bands from row 1 only under a first-row
            // style; without one, row 1 takes the second band.
            if (alternate) bodies = first_row.pairs().empty() ? std::vector<YamlValue>{bands[1], bands[0]}
                                                              : std::vector<YamlValue>{bands[0], bands[1]};
          }
        }
      }
      std::vector<YamlValue*> first_cells;
      for (std::size_t r = 1; r < rows.size(); ++r)
        if (!rows[r].empty()) first_cells.push_back(rows[r][0]);
      YamlValue first_column = subtract_style(common_cell_style(first_cells, keys), cell_style);

      std::optional<YamlValue> style = build_table_style(cell_style, first_row, &first_column, bodies);
      if (!style || !style_fits(*style, rows, grid_columns)) {
        style = build_table_style(cell_style, first_row, nullptr, bodies);
        // Every style that is used is checked, so the renderer never gives a
        // cell a value it did not have.
        if (style && !style_fits(*style, rows, grid_columns)) style.reset();
      }
      if (!style) continue;

      std::size_t worth = 0;
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          YamlValue resolved = resolve_cell_style(*style, r, c, rows.size(), grid_columns);
          for (const YamlPair& p : resolved.pairs()) {
            const YamlValue* own = rows[r][c]->find(p.key.as_string());
            if (own && *own == p.value) ++worth;
          }
        }
      std::size_t cost = key_count(*style, "cellStyle") + key_count(*style, "firstRowStyle") +
                         key_count(*style, "lastRowStyle") + key_count(*style, "firstColumnStyle") +
                         key_count(*style, "lastColumnStyle");
      if (const YamlValue* b = style->find("bodyStyles"))
        for (const YamlValue& m : b->items()) cost += m.is_mapping() ? m.pairs().size() : 0;
      if (worth < cost + 2) continue;

      std::string reference;
      if (again) {
        // Taken again: the same tables get the same references, named nothing new.
        if (given.size() >= again->size()) continue;
        reference = (*again)[given.size()];
      } else {
        std::string sig = style_signature(*style);
        // An empty signature says nothing about the style, so it is not shared.
        auto known = sig.empty() ? reference_of.end() : reference_of.find(sig);
        if (known != reference_of.end()) {
          reference = known->second;
        } else {
          std::string name = "table" + std::to_string(styles.size() + 1);
          styles.emplace_back(name, *style);
          reference = "$" + name;
          if (!sig.empty()) reference_of.emplace(sig, reference);
        }
      }
      given.push_back(reference);
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          YamlValue resolved = resolve_cell_style(*style, r, c, rows.size(), grid_columns);
          auto& pairs = rows[r][c]->pairs();
          for (const YamlPair& p : resolved.pairs())
            for (auto it = pairs.begin(); it != pairs.end(); ++it)
              if (it->key.is_string() && it->key.as_string() == p.key.as_string()) {
                if (it->value == p.value) pairs.erase(it);
                break;
              }
        }
      table.set("style", YamlValue::string(reference));
    }
  }
  return given;
}

std::vector<std::pair<std::string, YamlValue>> collect_table_styles(std::vector<std::vector<YamlValue>*>& pages) {
  TableStyles styles;
  for (auto* page : pages)
    if (page) styles.take(*page);
  return styles.styles();
}

}  // namespace pptd::convert
