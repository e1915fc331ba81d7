#pragma once
// Pie and ring charts: one wedge or ring segment per data row, around the box centre.

#include <string>
#include <vector>

#include "pptd_core/render/chart/chart_renderer.hpp"
#include "pptd_core/render/chart/fill.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/path.hpp"

namespace pptd::render::chart {

struct PieSlice {
  std::string name;
  ChartFill fill;
  double value = 0;
};

void draw_pie_chart(const ChartCall& call);

// The slice outline from angle a to b (radians, clockwise on the page); a ring segment
// when the inner radius is above 0. Arcs are cubic pieces of at most a quarter turn.
Path pie_slice_outline(float cx, float cy, float outer, float inner, float a, float b);
// The label colour over a solid slice, by its luminance.
Color pie_label_color(const ChartFill& fill);
std::string pie_label_text(const std::string& content, const PieSlice& slice, double total,
                           const std::optional<NumberFormat>& format);

}  // namespace pptd::render::chart
