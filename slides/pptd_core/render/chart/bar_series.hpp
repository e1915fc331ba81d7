#pragma once
// Bar and waterfall series: reading, the shared band layout, painting and labels.

#include <string>
#include <vector>

#include "pptd_core/render/chart/cartesian_series.hpp"

namespace pptd::render::chart {

BarPayload read_bar_payload(const YamlValue& series, const Color& color, const YamlValue* theme);
// Segments on a running total; total rows restart it.
WaterfallPayload read_waterfall_payload(const YamlValue& series, const ChartData& data,
                                        const std::vector<const YamlValue*>& rows, const Color& color,
                                        std::size_t position, const YamlValue* theme);

struct BarGaps {
  double category_gap = 0.2;
  double bar_gap = 0;
};
// `categoryGap`, else 1 − `barWidth`, else 0.2; `barGap`, else 0.
BarGaps read_bar_gaps(const YamlValue& element);
// Slots per axis pair (stacked bars of one mode share one), thickness and offsets.
BarLayouts layout_bars(const std::vector<CartesianSeries>& series, const CartesianAxes& axes, const PlotArea& plot,
                       const BarGaps& gaps);

void draw_bar_series(CartesianFrame& frame, const CartesianSeries& series, std::size_t index);
void draw_waterfall_series(CartesianFrame& frame, const CartesianSeries& series, std::size_t index);

}  // namespace pptd::render::chart
