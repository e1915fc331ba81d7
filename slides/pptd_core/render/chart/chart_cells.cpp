#include "pptd_core/render/chart/chart_cells.hpp"

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/unicode_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/numfmt.hpp"

namespace pptd::render::chart {

namespace {

bool is_integer(const YamlNumber& n) { return n.rep != YamlNumber::Rep::Float; }

bool numbers_equal(const YamlNumber& a, const YamlNumber& b) {
  if (is_integer(a) != is_integer(b)) return false;
  if (!is_integer(a)) return a.f == b.f || (std::isnan(a.f) && std::isnan(b.f));
  // Unsigned and signed spellings of one integer are the same integer.
  const bool a_neg = a.rep == YamlNumber::Rep::Signed && a.i < 0;
  const bool b_neg = b.rep == YamlNumber::Rep::Signed && b.i < 0;
  if (a_neg != b_neg) return false;
  if (a_neg) return a.i == b.i;
  const auto as_u = [](const YamlNumber& n) {
    return n.rep == YamlNumber::Rep::Unsigned ? n.u : static_cast<std::uint64_t>(n.i);
  };
  return as_u(a) == as_u(b);
}

}  // namespace

const YamlValue* row_cell(const YamlValue& row, std::optional<std::size_t> column) {
  const YamlValue& r = row.untagged();
  if (!column || !r.is_sequence() || *column >= r.items().size()) return nullptr;
  return &r.items()[*column].untagged();
}

std::optional<double> cell_number(const YamlValue* cell) {
  if (!cell) return std::nullopt;
  const YamlValue& v = cell->untagged();
  if (v.is_number()) return v.as_number().as_f64();
  if (v.is_string()) {
    const std::string trimmed = base::trimWhiteSpace(v.as_string());
    if (trimmed.empty()) return std::nullopt;
    return base::parseDouble(trimmed);
  }
  return std::nullopt;
}

std::string category_cell_text(const YamlValue* cell) {
  if (!cell) return {};
  const YamlValue& v = cell->untagged();
  if (v.is_bool()) return v.as_bool() ? "true" : "false";
  if (v.is_number()) return plain_chart_number(v.as_number().as_f64());
  if (v.is_string()) return v.as_string();
  return {};
}

bool cells_equal(const YamlValue& raw_a, const YamlValue& raw_b) {
  const YamlValue& a = raw_a.untagged();
  const YamlValue& b = raw_b.untagged();
  if (a.is_number() && b.is_number()) return numbers_equal(a.as_number(), b.as_number());
  if (a.is_sequence() && b.is_sequence()) {
    if (a.items().size() != b.items().size()) return false;
    for (std::size_t i = 0; i < a.items().size(); ++i) {
      if (!cells_equal(a.items()[i], b.items()[i])) return false;
    }
    return true;
  }
  return a == b;
}

std::vector<const YamlValue*> filter_rows(const std::vector<std::string>& cols,
                                          const std::vector<const YamlValue*>& rows, const YamlValue& series) {
  const YamlValue* filter = yaml_get_mapping(series, "dataFilter");
  const std::string* col = filter ? yaml_get_str(*filter, "col") : nullptr;
  const YamlValue* value = filter ? yaml_lookup(*filter, "value") : nullptr;
  if (!col || !value) return rows;
  std::vector<const YamlValue*> kept;
  const auto it = std::find(cols.begin(), cols.end(), *col);
  if (it == cols.end()) return kept;
  const std::size_t i = std::size_t(it - cols.begin());
  for (const YamlValue* row : rows) {
    if (const YamlValue* cell = row_cell(*row, i); cell && cells_equal(*cell, *value)) kept.push_back(row);
  }
  return kept;
}

}  // namespace pptd::render::chart
