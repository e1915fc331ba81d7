#pragma once
// Scatter and bubble series (faded markers at x and y, bubbles sized from a third
// column) and candlestick series (bodies and wicks in rising or falling colours).

#include <vector>

#include "pptd_core/render/chart/cartesian_series.hpp"

namespace pptd::render::chart {

ScatterPayload read_scatter_payload(const YamlValue& series, bool bubble, const ChartData& data,
                                    const std::vector<const YamlValue*>& rows, const Color& color,
                                    const YamlValue* theme);
// The marker size of a bubble from its size value, the largest size and the range.
float bubble_marker_size(double value, double largest, double min, double max, const std::string& scale);
void draw_scatter_series(CartesianFrame& frame, const CartesianSeries& series);

CandlestickPayload read_candlestick_payload(const YamlValue& series, const ChartData& data,
                                            const std::vector<const YamlValue*>& rows, const YamlValue* theme);
void draw_candlestick_series(CartesianFrame& frame, const CartesianSeries& series);

}  // namespace pptd::render::chart
