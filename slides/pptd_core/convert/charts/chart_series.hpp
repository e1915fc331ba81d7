#pragma once
// Series of a chart part: one record per ser, unique column names, the data
// table (cols, rows) and one series mapping per record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert::charts {

// No point list is longer than a worksheet has rows: a larger ptCount reads as
// unreadable, and larger point indexes do not stretch the list, so a damaged
// part cannot make the converter allocate without bound.
inline constexpr std::uint64_t kMaxChartPoints = 1048576;

struct ChartSeriesRecord {
  std::string series_type;
  std::uint64_t idx = 0;
  std::string display_name;
  std::string column_name;
  std::optional<std::string> x_column_name;
  std::optional<std::string> size_column_name;
  std::vector<std::string> categories;
  std::vector<std::optional<double>> x_values;
  std::vector<std::optional<double>> values;
  std::vector<std::optional<double>> sizes;
  std::vector<YamlValue> point_fills;
  std::optional<YamlValue> fill;
  std::optional<YamlValue> line;
  std::optional<YamlValue> data_labels;
  std::optional<bool> smooth;
  std::optional<YamlValue> marker;  // a mapping, or false
  std::optional<double> value_axis_id;
};

using UsedColumnNames = std::unordered_set<std::string>;

// The chart-wide settings a series mapping depends on.
struct SeriesContext {
  std::string_view chart_kind;
  bool horizontal = false;
  std::optional<std::string> stack;
  const XmlNode* lead = nullptr;
  std::optional<double> right_axis_id;
};

std::vector<ChartSeriesRecord> collect_chart_series(const std::vector<const XmlNode*>& chart_types,
                                                    const ThemeColors& colors, UsedColumnNames& used);
// A column name not yet in the set; the caller adds it.
std::string unique_column_name(std::string_view base, std::uint64_t idx, const UsedColumnNames& used);
std::vector<std::string> read_point_texts(const XmlNode& source);
std::vector<std::optional<double>> read_point_numbers(const XmlNode& source);
std::optional<YamlValue> convert_marker(const XmlNode& ser, const ThemeColors& colors);
std::vector<YamlValue> read_point_fills(const XmlNode& ser, const ThemeColors& colors);
YamlValue build_chart_data(const std::vector<ChartSeriesRecord>& records, std::string_view chart_kind);
YamlValue build_series_mapping(const ChartSeriesRecord& record, const SeriesContext& context);

}  // namespace pptd::convert::charts
