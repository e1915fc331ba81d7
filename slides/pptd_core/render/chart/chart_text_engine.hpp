#pragma once
// Chart text on the renderer's text engine: runs shaped with their families, weights
// and colours at the pixel size, glyphs painted through the chart's text transform.

#include <memory>

#include "pptd_core/render/chart/chart_text.hpp"

namespace pptd::render::chart {

// The engine of a run's charts. The faces are opened once per font set of the run
// (the system chart face, when it loads, is part of it).
class RendererChartTextEngine final : public ChartTextEngine {
 public:
  explicit RendererChartTextEngine(RenderContext& context);
  ~RendererChartTextEngine() override;
  ShapedChartText shape(const std::vector<ChartTextRun>& runs, float pixel_size) override;
  void paint(Canvas& layer, const ShapedChartText& text, const std::vector<ChartTextRun>& runs, float pixel_size,
             const Transform& to_layer) override;

 private:
  RenderContext& context_;
};

}  // namespace pptd::render::chart
