#pragma once
// Graph charts (sankey, treemap, sunburst): one series drawn by its layout renderer,
// then the common title and border; and the small routines those renderers (and the
// readers of table cells) share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/chart/chart_renderer.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/fill.hpp"

namespace pptd::render::chart {

inline constexpr std::string_view kTargetGraph = "pptd_core::render::chart::graph";

// A table cell as a name: whole numbers below 1e21 without a decimal point, other
// numbers in their shortest positional form, booleans as words, strings untrimmed;
// anything else (null, lists, mappings, tagged values, no cell) the empty text.
std::string yaml_scalar_to_string(const YamlValue* value);

// A text cell trimmed and read as a decimal number; none when it does not parse.
std::optional<double> parse_cell_number(const std::string& text);

struct GraphBorder {
  Color color{1, 1, 1, 1};
  float width = 1;
  std::string style = "solid";
};
GraphBorder read_graph_border(const YamlValue& series, const YamlValue* theme);
// "dot" [w, w], "dash" [4w, 2w]; none for anything else or an unusable pattern.
std::optional<Dash> border_dash(std::string_view style, float width);

// The paint of a fill over a box whose top-left is the origin; linear end points are
// rounded to hundredths of the box. None when the gradient cannot be built.
std::optional<Paint> chart_fill_shader(const ChartFill& fill, float width, float height);
// Fills the box (x, y, w, h), given in the transform's source space, with the fill
// laid out over the box.
void fill_box_paint(Canvas& layer, const Transform& transform, const ChartFill& fill, float x, float y, float w,
                    float h);

// What a graph layout renderer is handed.
struct GraphSeriesCall {
  const ChartCall& call;
  const YamlValue& series;  // merged over `seriesDefaults`
  const std::vector<std::string>& cols;
  const std::vector<const YamlValue*>& rows;
  const DataLabelOptions& labels;
  float width = 0, height = 0;
  std::string content;  // label content template
  ChartFontFamily family;
};

void draw_graph_chart(const ChartCall& call);

}  // namespace pptd::render::chart
