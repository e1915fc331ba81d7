#pragma once
// The renderer's reading of a converted table's cells: each cell's own keys,
// and for the keys it lacks, what the renderer's table-style rules give it.
// Reading through the renderer itself keeps the converter's copy of those
// rules honest.

#include <string>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/table_layout.hpp"

namespace pptd::convert {

inline std::vector<std::vector<YamlValue>> cells_as_rendered(
    const YamlValue& table, const std::vector<std::pair<std::string, YamlValue>>& styles) {
  YamlValue named = YamlValue::mapping();
  for (const auto& [name, style] : styles) named.set(name, style);
  YamlValue theme = YamlValue::mapping();
  theme.set("tableStyles", named);
  auto prepared = render::prepare_table(table, 100, 100, render::find_table_style(table, &theme));
  std::vector<std::vector<YamlValue>> out;
  const YamlValue* rows = table.find("rows");
  if (!rows) return out;
  for (const YamlValue& row : rows->items()) {
    out.emplace_back();
    for (const YamlValue& cell : row.items()) {
      YamlValue got = cell;
      for (std::size_t k = 0; prepared && k < prepared->cells.size(); ++k) {
        const auto& style = prepared->cell_styles[k];
        if (prepared->cell_mappings[prepared->cells[k].index] != &cell || !style) continue;
        for (const YamlPair& p : style->pairs())
          if (!got.find(p.key.as_string())) got.set(p.key.as_string(), p.value);
      }
      out.back().push_back(std::move(got));
    }
  }
  return out;
}

}  // namespace pptd::convert
