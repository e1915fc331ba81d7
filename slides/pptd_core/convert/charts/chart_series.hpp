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
// unreadable, and larger point indexes do not stretch the list.
inline constexpr std::uint64_t kMaxChartPoints = 1048576;
// Empty slots a point list keeps past its last point; more are left out.
inline constexpr std::uint64_t kMaxEmptyTailPoints = 4096;
// One chart's point lists together, and its data table (rows times columns),
// stay within these; a part that asks for more gives no chart. A few hundred
// bytes of damaged counts over many series would otherwise allocate gigabytes.
inline constexpr std::uint64_t kMaxChartTotalPoints = 2097152;
inline constexpr std::uint64_t kMaxChartCells = 2097152;
// Pies of more slices than this keep their point fills alone, without theme colours.
inline constexpr std::size_t kMaxAutoSlices = 1024;

// What is left of one chart's points; reading a list takes its length from it.
struct PointBudget {
  std::uint64_t remaining = kMaxChartTotalPoints;
  bool exceeded = false;
};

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
  bool line_off = false;  // the outline is switched off (ln with noFill)
  // The colour a series without one of its own shows: its theme accent.
  std::optional<std::string> auto_color;
  // Pie slices: each point's own fill (when it has one), and the colours of
  // slices without one; empty when the slices keep the point fills alone.
  std::vector<std::optional<YamlValue>> slice_fills;
  std::vector<std::optional<std::string>> auto_slice_colors;
  bool vary_colors = true;
  std::optional<YamlValue> data_labels;
  std::optional<bool> smooth;
  std::optional<YamlValue> marker;  // a mapping, or false
  std::optional<double> value_axis_id;
  // How its own chart group stacks: "value" or "percent"; none side by side.
  std::optional<std::string> stack;
  std::size_t group = 0;  // which chart-type element of the plot area holds it
  bool scatter_line = false;  // a scatter series whose points a line joins
};

// "value" for a stacked group, "percent" for a percent-stacked one.
std::optional<std::string> chart_stack_name(const XmlNode& chart_type);

using UsedColumnNames = std::unordered_set<std::string>;

// The chart-wide settings a series mapping depends on.
struct SeriesContext {
  std::string_view chart_kind;
  bool horizontal = false;
  const XmlNode* lead = nullptr;
  std::optional<double> right_axis_id;
};

// Stops early, with the budget marked exceeded, when the points run out.
// `date1904`: the chart's date serials count from 1904 (its date1904 flag).
std::vector<ChartSeriesRecord> collect_chart_series(const std::vector<const XmlNode*>& chart_types,
                                                    const ThemeColors& colors, UsedColumnNames& used,
                                                    PointBudget& budget, bool date1904 = false);
// A column name not yet in the set; the caller adds it.
std::string unique_column_name(std::string_view base, std::uint64_t idx, const UsedColumnNames& used);
// With a budget, a list longer than what is left is not read: it gives an
// empty list and marks the budget exceeded. Multi-level categories give their
// innermost level; numbers cached with a date format give the date as shown.
std::vector<std::string> read_point_texts(const XmlNode& source, PointBudget* budget = nullptr, bool date1904 = false);
std::vector<std::optional<double>> read_point_numbers(const XmlNode& source, PointBudget* budget = nullptr);
std::optional<YamlValue> convert_marker(const XmlNode& ser, const ThemeColors& colors);
std::vector<YamlValue> read_point_fills(const XmlNode& ser, const ThemeColors& colors);
// The rows times the columns of the table build_chart_data makes.
std::uint64_t chart_data_cells(const std::vector<ChartSeriesRecord>& records, std::string_view chart_kind);
YamlValue build_chart_data(const std::vector<ChartSeriesRecord>& records, std::string_view chart_kind);
YamlValue build_series_mapping(const ChartSeriesRecord& record, const SeriesContext& context);

}  // namespace pptd::convert::charts
