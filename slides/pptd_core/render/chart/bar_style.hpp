#pragma once
// Bar fills and borders, shared by bars, waterfalls and candlesticks, and the one
// routine that paints a bar.

#include <optional>
#include <string_view>
#include <vector>

#include "pptd_core/render/chart/cartesian_series.hpp"

namespace pptd::render::chart {

// Series-line dashes, scaled by the width: "dot" [w, w], "dash" [4w, 2w].
std::optional<std::vector<float>> dash_pattern(const std::string* style, float width);
// None without a `color` that parses.
std::optional<LineStyle> read_line_style(const YamlValue* mapping, const YamlValue* theme);
// `fill` and `border` of the mapping under `key`, or a plain fill of the default colour.
BarStyle read_bar_style(const YamlValue& series, std::string_view key, const Color& default_color,
                        const YamlValue* theme);
// The solid colour of a fill: a gradient's first stop, opaque black without stops.
Color fill_lead_color(const ChartFill& fill);

// The fill over the bar's own box; the border on whole device pixels.
void draw_bar_rect(Canvas& layer, const Transform& to_layer, const ChartFill& fill,
                   const std::optional<LineStyle>& border, const Mask* clip, float x, float y, float w, float h);

}  // namespace pptd::render::chart
