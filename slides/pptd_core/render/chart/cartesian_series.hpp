#pragma once
// The cartesian chart's shared model: the series records every kind reads into, the
// plot area, the axes, the stacking sums and the frame the series are drawn in.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "pptd_core/render/chart/axis.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/fill.hpp"
#include "pptd_core/render/chart/legend.hpp"

namespace pptd::render::chart {

enum class SeriesKind { Bar, Line, Area, Scatter, Candlestick, Waterfall };

struct SeriesValue {
  bool present = false;
  double value = 0;
  bool operator==(const SeriesValue&) const = default;
};

struct LineStyle {
  Color color;
  float width = 1;
  std::optional<std::vector<float>> dash;
};

struct BarStyle {
  ChartFill fill;
  std::optional<LineStyle> border;
};

struct BarPayload {
  BarStyle style;
};

enum class LineMarkerKind { None, Default, Custom };

struct LinePayload {
  ChartFill line_fill;
  Color line_color;
  float width = 2;
  std::optional<std::vector<float>> dash;
  LineMarkerKind marker = LineMarkerKind::Default;
  MarkerSpec marker_spec;  // Custom only
  float marker_size = 6;
  ChartFill area_fill;  // Area only
};

struct ScatterPoint {
  double x = 0, y = 0;
  float size = 10;
  double label = 0;
};

struct ScatterPayload {
  std::vector<ScatterPoint> points;
  MarkerShape shape = MarkerShape::Circle;
  ChartFill fill;  // already faded
  std::optional<LineStyle> border;  // already faded
  // The line through the points in their order, when the series has one.
  std::optional<LineStyle> line;
  bool smooth = false;
  bool markers = true;  // `marker: false` shows the line alone
};

struct Candle {
  double open = 0, close = 0, low = 0, high = 0;
};

struct CandlestickPayload {
  std::vector<Candle> candles;
  BarStyle rising, falling;
  Color rising_wick, falling_wick;
  bool wick_style_given = false;
  Color wick_style_color;
  float wick_width = 1;
  std::optional<std::vector<float>> wick_dash;
};

struct WaterfallSegment {
  BarStyle style;
  double base = 0, top = 0, value = 0;
  double extent_lo = 0, extent_hi = 0;
};

struct WaterfallPayload {
  std::vector<WaterfallSegment> segments;
  std::string slot_key;
};

struct CartesianSeries {
  std::string name;
  SeriesKind kind = SeriesKind::Bar;
  std::size_t x_axis = 0, y_axis = 0;
  std::size_t position = 0;  // among all series mappings, rejected ones counted
  Color color;
  std::vector<SeriesValue> values;
  std::vector<SeriesValue> label_values;
  DataLabelOptions labels;
  std::optional<std::string> stack;  // "total" or "percent"
  bool smooth = false;
  bool connect_nulls = false;
  std::variant<BarPayload, LinePayload, ScatterPayload, CandlestickPayload, WaterfallPayload> payload;
};

struct PlotArea {
  float x = 0, y = 0, width = 1, height = 1;
  float h_pos(double f) const { return float(x + width * f); }
  float v_pos(double f) const { return float(y + height * (1 - f)); }
};

struct CartesianAxes {
  std::vector<AxisOptions> x, y;
  // The axis mappings, for the plot margins (a `title` key of any value counts).
  std::vector<const YamlValue*> x_maps, y_maps;
};

// (v − min) ÷ (max − min), 1 minus that when reversed; 0 for an empty range.
double value_fraction(const AxisOptions& axis, double v);
// Number of category bands, at least 1.
std::size_t band_count(const AxisOptions& axis);
// The centre of band i as a fraction (the label centre too).
double band_centre_fraction(const AxisOptions& axis, std::size_t i);

// Series values run along x exactly when their x axis is a value axis.
bool values_along_x(const CartesianSeries& s, const CartesianAxes& axes);

// (values run along x, value-axis index, "total" or "percent").
using StackKey = std::tuple<bool, std::size_t, std::string>;
struct StackSums {
  std::vector<double> positive, negative;
};
using StackTable = std::map<StackKey, StackSums>;

std::optional<StackKey> stack_key(const CartesianSeries& s, const CartesianAxes& axes);
// The first pass over every stacked bar, line and area series: the sums the value
// ranges take in.
StackTable stack_sums(const std::vector<CartesianSeries>& series, const CartesianAxes& axes);

struct StackedValue {
  bool present = false;
  double base = 0, top = 0;
};
// The drawing pass: each present value on its group's running sum (or on 0 when the
// series is not stacked); the table grows as series are drawn.
std::vector<StackedValue> stack_series(StackTable& drawing, const CartesianSeries& s, const CartesianAxes& axes);

// Bar thickness and each bar or waterfall series' offset from the band centre, per
// (x axis, y axis).
struct BarLayout {
  float thickness = 0;
  std::map<std::size_t, float> offsets;  // by index into the series list
};
using BarLayouts = std::map<std::pair<std::size_t, std::size_t>, BarLayout>;

struct CartesianFrame {
  const ChartCall& call;
  const CartesianAxes& axes;
  PlotArea plot;
  const Mask* clip = nullptr;
  ChartFontFamily family;
  BarLayouts bars;
  StackTable drawing_stacks;
};

// Reading the common values of a bar, line or area series: the value column's cells,
// `nullHandling` and `stack`.
void read_series_values(CartesianSeries& s, const YamlValue& mapping, const ChartData& data,
                        const std::vector<const YamlValue*>& rows, const CartesianAxes& axes);

// Data-label text of a value: its number format, else its plain text.
std::string value_label_text(const DataLabelOptions& labels, double value);

}  // namespace pptd::render::chart
