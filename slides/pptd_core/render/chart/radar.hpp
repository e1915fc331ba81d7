#pragma once
// Radar charts: one spoke per category, five rings with alternating bands, and one
// closed polygon per series on a value scale shared by every spoke and series.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/render/chart/chart_renderer.hpp"
#include "pptd_core/render/chart/chart_text.hpp"
#include "pptd_core/render/chart/fill.hpp"

namespace pptd::render::chart {

inline constexpr std::string_view kTargetRadar = "pptd_core::render::chart::radar";

struct RadarSeries {
  std::string name;
  std::vector<double> values;  // one per category
  std::optional<std::vector<float>> dash;
  ChartFill line_fill;
  std::optional<ChartFill> area_fill;
  Color color;  // outline and markers
  float width = 2;
};

// "dot" [w, w], "dash" [4w, 2w], anything else solid.
std::optional<std::vector<float>> radar_dash(std::string_view style, float width);
// The largest value over the series (NaN passed over): 100 when none is finite, 1
// when it is not above 0.
double radar_scale_max(const std::vector<RadarSeries>& series);
// Where the label of a spoke at angle `theta` (radians, counter-clockwise from 3
// o'clock on the page) is anchored.
std::pair<HAlign, VAlign> radar_label_anchor(double theta);

void draw_radar_chart(const ChartCall& call);

}  // namespace pptd::render::chart
