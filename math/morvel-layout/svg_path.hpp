#pragma once
// Path text in the style of the stretchy image data (1000 units per em, y
// down) and the operations that turn it into em-sized drawing commands:
// reading, mapping, clipping a window out of a long piece, and the two shapes
// drawn from fixed numbers (the group brace and the stroked arrow stand-ins).

#include <optional>
#include <string_view>
#include <vector>

#include "morvel-layout/layout_box.hpp"

namespace morvel {

// Reads path text into commands in path units (possibly empty). The reader
// is deliberately forgiving and matches how the data was written: no
// exponents, "1.5.5" is two numbers, unknown letters skip one token.
std::vector<PathCommand> parse_svg_path(std::string_view text);

enum class StretchyAlign : std::uint8_t { none, x_min, x_max };
struct StretchyData {
  std::vector<std::string_view> pieces;
  double min_width = 0;
  int view_box_height = 0;
  StretchyAlign align = StretchyAlign::none;
};
// The stretchy image row for a label; leading backslashes are ignored, the
// rest is matched exactly.
std::optional<StretchyData> stretchy_data(std::string_view label);

// A piece outline with every point (x, y) mapped to (ox + s*x, s*(y - oy)).
std::optional<std::vector<PathCommand>> piece_path(std::string_view name, double s, double oy, double ox);

// Only move and line commands: the flattened polygons clipped to the window,
// each subpath left open (a fill closes it).
std::vector<PathCommand> clip_path(const std::vector<PathCommand>& commands, double x0, double x1, double y0,
                                   double y1);
void append_path(std::vector<PathCommand>& a, std::vector<PathCommand>&& b);
void scale_path_units(std::vector<PathCommand>& commands);
// Maps y to y*k - h with k = (h + d) / (H / 1000) (k = 1 when H <= 0).
void fit_path_height(std::vector<PathCommand>& commands, int view_box_height, double h, double d);
std::vector<PathCommand> parse_scaled_path(std::string_view text, double view_box_width, double view_box_height,
                                           double width, double height);
// The closed outline of \overgroup (over) or \undergroup, W wide.
std::vector<PathCommand> group_brace_path(bool over, double width);
// The stretchy shape for the arrow name (with its backslash) at width W, or
// the stroked substitute when no shape can be built.
std::vector<PathCommand> stroked_arrow_path(std::string_view name, double width);
// The stroked substitute alone.
std::vector<PathCommand> stroked_arrow_substitute(std::string_view name, double width);

}  // namespace morvel
