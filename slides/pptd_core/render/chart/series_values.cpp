// Values of bar, line and area series and how stacked series sum up.
#include <algorithm>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/cartesian_series.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"

namespace pptd::render::chart {

namespace {

// Sums are sized by the group's first series; a later, longer series grows them so
// its extra values still stack.
void fit(StackSums& sums, std::size_t n) {
  if (sums.positive.size() < n) {
    sums.positive.resize(n, 0);
    sums.negative.resize(n, 0);
  }
}

bool stackable(const CartesianSeries& s) {
  return s.kind == SeriesKind::Bar || s.kind == SeriesKind::Line || s.kind == SeriesKind::Area;
}

}  // namespace

bool values_along_x(const CartesianSeries& s, const CartesianAxes& axes) {
  return s.x_axis < axes.x.size() && axes.x[s.x_axis].is_value;
}

std::optional<StackKey> stack_key(const CartesianSeries& s, const CartesianAxes& axes) {
  if (!s.stack || !stackable(s)) return std::nullopt;
  const bool along_x = values_along_x(s, axes);
  return StackKey{along_x, along_x ? s.x_axis : s.y_axis, *s.stack};
}

StackTable stack_sums(const std::vector<CartesianSeries>& series, const CartesianAxes& axes) {
  StackTable table;
  for (const CartesianSeries& s : series) {
    const auto key = stack_key(s, axes);
    if (!key) continue;
    auto [it, fresh] = table.try_emplace(*key);
    if (fresh) fit(it->second, s.values.size());
    fit(it->second, s.values.size());
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      if (!s.values[i].present) continue;
      const double v = s.values[i].value;
      (v >= 0 ? it->second.positive[i] : it->second.negative[i]) += v;
    }
  }
  return table;
}

std::vector<StackedValue> stack_series(StackTable& drawing, const CartesianSeries& s, const CartesianAxes& axes) {
  std::vector<StackedValue> out(s.values.size());
  const auto key = stack_key(s, axes);
  StackSums* sums = nullptr;
  if (key) {
    sums = &drawing[*key];
    fit(*sums, s.values.size());
  }
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    if (!s.values[i].present) continue;
    const double v = s.values[i].value;
    if (!sums) {
      out[i] = {true, 0, v};
      continue;
    }
    double& sum = v >= 0 ? sums->positive[i] : sums->negative[i];
    out[i] = {true, sum, sum + v};
    sum += v;
  }
  return out;
}

void read_series_values(CartesianSeries& s, const YamlValue& mapping, const ChartData& data,
                        const std::vector<const YamlValue*>& rows, const CartesianAxes& axes) {
  const YamlValue* encode = yaml_get_mapping(mapping, "encode");
  const auto column = encode_column(encode, values_along_x(s, axes) ? "x" : "y", data.cols);
  for (const YamlValue* row : rows) {
    const auto v = column ? cell_number(row_cell(*row, column)) : std::nullopt;
    s.values.push_back(v ? SeriesValue{true, *v} : SeriesValue{});
  }
  s.label_values = s.values;
  if (const std::string* nulls = yaml_get_str(mapping, "nullHandling")) {
    if (*nulls == "zero") {
      for (auto& v : s.values) {
        if (!v.present) v = {true, 0};
      }
    } else if (*nulls == "connect") {
      s.connect_nulls = true;
    }
  }
  if (const std::string* stack = yaml_get_str(mapping, "stack")) s.stack = *stack == "percent" ? "percent" : "total";
}

std::string value_label_text(const DataLabelOptions& labels, double value) {
  return labels.number_format ? format_chart_number(*labels.number_format, value) : plain_chart_number(value);
}

}  // namespace pptd::render::chart
