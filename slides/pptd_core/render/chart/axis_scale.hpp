#pragma once
// How many axes a cartesian chart has, and the range and ticks of a value axis.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::render::chart {

// At most this many x axes and as many y axes; a larger index takes the last one, so
// one huge `xAxisIndex` cannot build millions of axes.
inline constexpr std::size_t kMaxChartAxes = 16;

// `xAxisIndex` / `yAxisIndex` of a series: raised to 0, made whole, capped.
std::size_t series_axis_index(const YamlValue& series, std::string_view key);
// The number of axes the series ask for (at least 1).
std::size_t axis_count(const std::vector<YamlValue>& series, std::string_view key);

struct ValueScale {
  double min = 0, max = 1;
  std::vector<double> ticks;
};

// A range from 0 (or the fixed ends) to the data, widened to a 1-2-3-5-10 step.
ValueScale nice_value_scale(std::optional<double> fixed_min, std::optional<double> fixed_max, bool bar, double lo,
                            double hi);

// A log scale of `base` from the power of it at or below the smallest positive
// value to the one at or above the largest (or the fixed ends, when positive),
// a tick on every power, or on every k-th when there are many.
ValueScale log_value_scale(double base, std::optional<double> fixed_min, std::optional<double> fixed_max, double lo,
                           double hi);

}  // namespace pptd::render::chart
