#pragma once
// Sankey charts: weighted links between named nodes, the nodes layered in columns from
// left to right, stacked with fixed gaps and smoothed by relaxation, the links drawn
// as translucent ribbons as thick as their flow.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/render/chart/graph_chart.hpp"

namespace pptd::render::chart {

struct SankeyNode {
  std::string name;
  std::vector<std::size_t> outgoing, incoming;  // edge indices
  ChartFill fill;
  double value = 0;
  std::size_t depth = 0;
  double x = 0, y = 0, width = 0, height = 0;
  double downstream = 0;
};

struct SankeyEdge {
  std::size_t source = 0, target = 0;
  double value = 0, thickness = 0;
  double source_offset = 0, target_offset = 0;
};

struct SankeyLayout {
  std::vector<SankeyNode> nodes;
  std::vector<SankeyEdge> edges;
  bool cyclic = false;  // some edge was left out of the layering
};

// Layout space: origin at (0.05·w, 0.05·h) of the chart. None when the rows give no
// link (or the series no `encode` mapping).
std::optional<SankeyLayout> layout_sankey(const YamlValue& series, const std::vector<std::string>& cols,
                                          const std::vector<const YamlValue*>& rows, float width, float height,
                                          const YamlValue* theme);

// Pushes the nodes of each column apart by `gap`, then back up inside `extent`.
void resolve_collisions(std::vector<SankeyNode>& nodes, std::vector<std::vector<std::size_t>>& columns, double gap,
                        double extent);

void draw_sankey_chart(const GraphSeriesCall& graph);

}  // namespace pptd::render::chart
