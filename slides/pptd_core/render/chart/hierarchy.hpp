#pragma once
// Hierarchical chart data (treemap, sunburst): the flat rows of the data table turned
// into a forest of named nodes with values and fills darkened by level; the layouts
// store their results in the nodes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/fill.hpp"

namespace pptd::render::chart {

struct HierNode {
  std::string name;
  std::vector<HierNode> children;
  ChartFill fill;
  double value = 0;
  // Treemap rectangle and area share, in plot coordinates.
  double x = 0, y = 0, width = 0, height = 0, area = 0;
  // Sunburst ring and sector, angles in radians.
  double inner_radius = 0, outer_radius = 0, start_angle = 0, end_angle = 0;
};

// Levels built before a node is drawn as one leaf holding its subtree's value: rings or
// boxes that deep are far below a pixel, and the layouts recurse per level.
inline constexpr std::size_t kMaxHierarchyDepth = 1024;

std::vector<HierNode> build_hierarchy(const std::vector<std::string>& cols, const std::vector<const YamlValue*>& rows,
                                      const YamlValue& series, const YamlValue* theme);

// The fill of a node under root number `index` at `depth`, from the series' `fill`.
ChartFill hierarchy_node_fill(const YamlValue& series, std::size_t index, std::size_t depth, const YamlValue* theme);
// A colour text with its HSL lightness lowered by 0.1 per level (not below 0).
std::optional<Color> darken_by_level(const YamlValue& value, std::size_t level, const YamlValue* theme);

std::string node_label_text(std::string_view content, std::string_view name, const DataLabelOptions& options,
                            double value);

// Levels below and including the nodes; none for no nodes.
std::optional<std::size_t> hierarchy_depth(const std::vector<HierNode>& nodes);

}  // namespace pptd::render::chart
