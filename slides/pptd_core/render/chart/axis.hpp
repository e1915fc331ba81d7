#pragma once
// One axis model for cartesian and heat-map charts: its options, the widest tick
// label, the heat map's category axis, and the small routines every axis draws with
// (pixel-snapped lines, tick text, rotated titles, dash patterns).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/chart/chart_renderer.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/color.hpp"

namespace pptd::render::chart {

enum class AxisPosition { Bottom = 0, Left = 1, Right = 2 };

struct AxisTitle {
  std::string text;
  std::optional<float> font_size;
  std::optional<Color> color;
};

struct AxisOptions {
  std::vector<std::string> categories;
  std::vector<double> ticks;
  std::optional<NumberFormat> label_format;
  std::optional<std::vector<float>> line_dash;
  std::optional<std::vector<float>> grid_dash;
  std::optional<AxisTitle> title;
  double min = 0, max = 1;
  Color label_color{84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1};
  Color line_color{84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1};
  Color grid_color{219 / 255.0f, 222 / 255.0f, 228 / 255.0f, 1};
  float label_size = 12;
  float line_width = 1;
  float grid_width = 1;
  bool is_value = false;
  bool shown = true;
  bool reverse = false;
  double log_base = 0;  // a log scale of this base when above 1
  bool min_fixed = false, max_fixed = false;
  bool labels_shown = true;
  bool line_shown = true;
  bool grid_shown = false;
  AxisPosition position = AxisPosition::Bottom;
};

AxisOptions read_axis_options(const YamlValue* axis, bool is_value, AxisPosition position,
                              std::vector<std::string> categories, bool opposite_is_category, const YamlValue* theme);

// (widest label width, label size) in chart units; (0, 0) when labels are hidden.
std::pair<float, float> axis_label_extent(const AxisOptions& axis, ChartText& text, const ChartFontFamily& family);

// The text of a tick: its value's text or its number format's.
std::string axis_tick_text(const AxisOptions& axis, double tick);
// Fixed notation with as few decimals as the value needs, thousands grouped.
std::string default_axis_number(double value);

// "dot" and "dash" in chart units, whatever the line width (axis lines only).
std::optional<std::vector<float>> axis_dash_pattern(const std::string* style);

// Straight lines on whole device pixels (odd widths on pixel centres).
void draw_snapped_vline(Canvas& layer, const Transform& to_layer, const Paint& paint, const Stroke& stroke, float x,
                        float y0, float y1);
void draw_snapped_hline(Canvas& layer, const Transform& to_layer, const Paint& paint, const Stroke& stroke, float x0,
                        float x1, float y);

// A stroke of an axis or grid line: miter limit 4, the dash only when usable.
Stroke axis_stroke(float width, const std::optional<std::vector<float>>& dash, LineCap cap);

// The title's style: its own size and colour, or 12 and #54555A.
ChartTextStyle axis_title_style(const AxisTitle& title, const ChartFontFamily& family);

struct AxisRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Line, labels and title of a category axis at the bottom or left of a rectangle.
void draw_category_axis(const ChartCall& call, const AxisOptions& axis, const AxisRect& plot,
                        const ChartFontFamily& family, std::size_t interval);

}  // namespace pptd::render::chart
