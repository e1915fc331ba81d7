// Chart parts are outside input: any text must convert to a chart element or
// to nothing without harm, within the chart's point and cell bounds, and what
// converts must be a table as wide as its columns that the writer can write.
#include <cstdint>
#include <string>
#include <string_view>

#include "pptd_core/convert/charts/chart_convert.hpp"
#include "pptd_core/convert/charts/chart_series.hpp"
#include "pptd_core/convert/yaml_emit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pptd::convert;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto chart = charts::convert_chart(text, {{"accent1", "#4472C4"}, {"dk1", "#000000"}});
  if (!chart) return 0;
  const pptd::YamlValue* data_table = chart->find("data");
  const pptd::YamlValue* series = chart->find("series");
  if (!data_table || !series || series->items().empty()) __builtin_trap();
  const auto& cols = data_table->find("cols")->items();
  const auto& rows = data_table->find("rows")->items();
  if (rows.size() * cols.size() > charts::kMaxChartCells) __builtin_trap();
  for (const pptd::YamlValue& row : rows) {
    if (row.items().size() != cols.size()) __builtin_trap();
  }
  std::string out;
  emit_yaml_document(*chart, out);
  if (out.empty()) __builtin_trap();
  return 0;
}
