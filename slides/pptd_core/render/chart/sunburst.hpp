#pragma once
// Sunburst charts: the hierarchy as concentric rings around the chart centre, one ring
// per level, sectors as wide as their values (children follow their own values, not
// their parent's span), labels turned along the sector's middle angle.

#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/hierarchy.hpp"

namespace pptd::render::chart {

// Sets the node's ring and sector and those of its descendants; the node's span.
double layout_sunburst(HierNode& node, std::size_t depth, double start, double per_value, double ring_width);

// The outline of a wedge (inner radius 0) or an annular sector, angles clockwise on
// screen from 3 o'clock.
Path sunburst_sector_outline(float cx, float cy, float inner, float outer, float a0, float a1);

// The label rotation, in radians, for a sector whose middle angle is `theta`: along the
// radius, turned a half turn on the left half so it never reads upside down.
double sunburst_label_rotation(double theta);

void draw_sunburst_chart(const GraphSeriesCall& graph);

}  // namespace pptd::render::chart
