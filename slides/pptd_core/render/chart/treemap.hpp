#pragma once
// Treemap charts: the hierarchy as nested rectangles with areas proportional to the
// values (squarified towards the golden ratio), gaps in the border colour between
// siblings and levels, centred leaf labels and a breadcrumb bar below the plot.

#include <string>
#include <vector>

#include "pptd_core/render/chart/graph_chart.hpp"
#include "pptd_core/render/chart/hierarchy.hpp"

namespace pptd::render::chart {

struct TreemapRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Lays the node's children out inside it (children inset by p, deeper levels by q).
void layout_treemap(HierNode& node, double p, double q);
void place_treemap_row(const std::vector<HierNode*>& row, TreemapRect& free, bool last, double length);

// The breadcrumb texts: the empty item, then the chain of nodes at least half the chart
// box wide and high.
std::vector<std::string> treemap_breadcrumb_items(const std::vector<HierNode>& roots, double width, double height);

void draw_treemap_chart(const GraphSeriesCall& graph);

}  // namespace pptd::render::chart
