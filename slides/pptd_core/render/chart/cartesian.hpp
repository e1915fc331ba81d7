#pragma once
// Cartesian charts (bar, line, area, scatter, bubble, waterfall, candlestick): the
// order of drawing, reading the series, the legend and the plot area.

#include <optional>
#include <vector>

#include "pptd_core/render/chart/cartesian_series.hpp"

namespace pptd::render::chart {

void draw_cartesian_chart(const ChartCall& call);

// A series mapping read into its record; none (with the warning logged) when rejected.
std::optional<CartesianSeries> read_cartesian_series(const YamlValue& mapping, std::size_t position,
                                                     const ChartData& data, const CartesianAxes& axes,
                                                     const YamlValue* element_labels, const YamlValue* theme);

// Whether the legend is drawn, by the element's `legend` and the series kinds.
bool cartesian_legend_shown(const YamlValue& element, const std::vector<YamlValue>& series);
LegendItem cartesian_legend_item(const CartesianSeries& series, std::size_t accepted_index, const YamlValue* theme);

// The rectangle inside the axes, from the margins, the legend and the tick labels.
PlotArea cartesian_plot_area(const CartesianAxes& axes, ChartText& text, const ChartFontFamily& family, float width,
                             float height, bool has_title, std::optional<LegendPosition> legend);

}  // namespace pptd::render::chart
