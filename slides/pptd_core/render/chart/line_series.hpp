#pragma once
// Line and area series: the line through the points (straight or smoothed, broken or
// bridged at missing values), the area under it, markers and labels.

#include <string>
#include <vector>

#include "pptd_core/render/chart/cartesian_series.hpp"
#include "pptd_core/render/path.hpp"

namespace pptd::render::chart {

LinePayload read_line_payload(const YamlValue& series, bool area, const Color& color, const YamlValue* theme);

// The chart position of point i at value v.
Point line_point_position(const CartesianFrame& frame, const CartesianSeries& series, std::size_t i, double v);

// Appends one run of points to the path and returns how many it consumed; a null
// point (a coordinate not finite) ends the run unless nulls are connected.
std::size_t build_line_segment(Path& path, const std::vector<Point>& points, std::size_t start, std::size_t seg_len,
                               std::size_t total, int dir, bool connect_nulls, float smooth);

// "[(x, y), (x, y)]" with each number as the shortest single-precision text.
std::string debug_point_list(const std::vector<Point>& points);
std::string debug_point(Point p);
std::string debug_number(float v);

void draw_line_series(CartesianFrame& frame, const CartesianSeries& series);

}  // namespace pptd::render::chart
