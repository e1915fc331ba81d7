#pragma once
// A path of move, line, quadratic and cubic segments, as the drawing layer takes it.

#include <cstdint>
#include <optional>
#include <vector>

#include "pptd_core/render/transform.hpp"

namespace pptd::render {

class Path {
 public:
  enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float x1, float y1, float x, float y);
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  void add_rect(const Rect& r);
  // An ellipse inscribed in the rectangle, as four cubic curves.
  void add_oval(const Rect& r);

  bool empty() const { return verbs_.empty(); }
  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<Point>& points() const { return points_; }
  // Last point of the path, for segment builders that continue from it.
  std::optional<Point> last_point() const;
  bool is_finite() const;
  // Bounds of the points (control points included); none for an empty path.
  std::optional<Rect> bounds() const;
  Path transformed(const Transform& t) const;
  bool operator==(const Path&) const = default;

 private:
  void ensure_started();
  std::vector<Verb> verbs_;
  std::vector<Point> points_;
  bool open_ = false;  // a contour is in progress
  Point start_;
};

// Appends an elliptic arc in SVG endpoint form as cubic curves, each spanning at most
// a quarter turn; (x0, y0) is the current point. Equal end points add nothing; a
// radius below 1e-6 gives a straight line.
void append_svg_arc(Path& path, bool large_arc, bool sweep, float x0, float y0, float rx, float ry,
                    float rotation_degrees, float x, float y);

}  // namespace pptd::render
