#pragma once
// Where a DrawingML arc segment ends: the preset outlines and custom paths draw
// the same arc.

namespace pptd {

struct ArcEnd {
  double sweep = 0;  // radians, clockwise on the page; a whole turn stops just short
  double x = 0, y = 0;
};

// From the pen at (px, py) on an ellipse of radii rx, ry, starting at st_ang and
// sweeping sw_ang (both in 60000ths of a degree, measured from the centre).
ArcEnd preset_arc_end(double px, double py, double rx, double ry, double st_ang, double sw_ang);

}  // namespace pptd
