#pragma once
// The generated metric tables (font_metrics_data.cpp, made by generator/).

#include <cstdint>
#include <span>

namespace morvel {

struct MetricRecord {
  double depth;
  double height;
  double italic;
  double skew;
  std::uint32_t code_point;
  double width;
};

// One table per KaTeX FontId, sorted by code point.
extern const std::span<const MetricRecord> kFaceMetrics[19];

}  // namespace morvel
