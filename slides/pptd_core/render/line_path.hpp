#pragma once
// Lines and borders: points texts, the three curve styles, arrowheads, dash patterns
// and the border stroke shared by shapes.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"

namespace pptd::render {

struct LinePoint {
  double x = 0, y = 0;
  bool operator==(const LinePoint&) const = default;
};

// Reads "x,y" tokens separated by white space; returns the next point and advances
// `cursor`, skipping tokens that are not a point; none at the end.
std::optional<LinePoint> next_point(std::string_view& cursor);
std::vector<LinePoint> parse_points(std::string_view text);

// "smooth" (one Bézier curve of degree n − 1 for five or more points), "round"
// (rounded corners) or straight segments.
std::optional<Path> build_line_path(const std::vector<LinePoint>& points, std::string_view curve);

// Point of the Bézier curve with these control points at t, in O(n) (Bernstein form).
LinePoint bezier_point(const std::vector<LinePoint>& points, double t);

enum class ArrowKind { Arrow, Triangle, Stealth, Diamond, Oval };
std::optional<ArrowKind> read_arrow_kind(const YamlValue& element, std::size_t index);
Path arrowhead_path(ArrowKind kind, double x, double y, double angle, float size, float sx, float sy);
void draw_arrowhead(Canvas& target, ArrowKind kind, const Color& color, const Transform& transform, double x, double y,
                    double angle, float size, float sx, float sy);

// The dash of a border style for a stroke width in points; none for solid.
std::optional<Dash> border_dash(std::string_view style, float width);

void stroke_border(Canvas& target, const Path& path, const YamlValue* border, const YamlValue* theme,
                   const Transform& transform, bool line_like);

}  // namespace pptd::render
