#pragma once
// Test support for the chart renderers: YAML from text, a text engine that records
// where text lands, and a run of the chart renderer into a recording layer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/chart.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "../../tests/render_fixture.hpp"

namespace pptd::render::chart::testing {

inline YamlValue yaml(const std::string& text) {
  auto v = parse_yaml(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : YamlValue();
}

inline Color rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

inline void expect_color(const Color& c, const Color& want, float tolerance = 1e-6f) {
  EXPECT_NEAR(c.r, want.r, tolerance);
  EXPECT_NEAR(c.g, want.g, tolerance);
  EXPECT_NEAR(c.b, want.b, tolerance);
  EXPECT_NEAR(c.a, want.a, tolerance);
}

inline bool same_color(const Color& a, const Color& b, double tolerance = 1e-6) {
  return std::fabs(a.r - b.r) < tolerance && std::fabs(a.g - b.g) < tolerance && std::fabs(a.b - b.b) < tolerance &&
         std::fabs(a.a - b.a) < tolerance;
}

inline void expect_point(Point p, float x, float y, float tolerance = 1e-3f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
}

// Text is 0.5 em per byte wide; each drawn text keeps its layout transform.
class RecordingTextEngine final : public ChartTextEngine {
 public:
  struct Drawn {
    std::string text;
    Transform to_layer;
    ChartTextAttrs attrs;
    Point origin() const { return to_layer.apply({0, 0}); }
  };
  ShapedChartText shape(const std::vector<ChartTextRun>& runs, float px) override {
    float chars = 0;
    for (const auto& r : runs) chars += float(r.text.size());
    return {{chars * px * 0.5f}, px, nullptr};
  }
  void paint(Canvas&, const ShapedChartText&, const std::vector<ChartTextRun>& runs, float,
             const Transform& to_layer) override {
    std::string all;
    for (const auto& r : runs) all += r.text;
    drawn.push_back({all, to_layer, runs.front().attrs});
  }
  const Drawn* find(const std::string& text) const {
    for (const auto& d : drawn) {
      if (d.text == text) return &d;
    }
    return nullptr;
  }
  std::vector<Drawn> drawn;
};

inline RenderContext chart_context(float scale = 1) { return make_render_context(nullptr, ".", FontContext{}, scale); }

// Runs the chart renderer straight into a recording layer, chart space = layer space.
struct ChartRun {
  explicit ChartRun(const std::string& element_text)
      : element(yaml(element_text)), ctx(chart_context()), text(ctx, engine) {
    pptd::render::testing::CollectingLogger::install().take();
    draw_chart_content({canvas, ctx, element, Transform{}, text});
    warnings = pptd::render::testing::CollectingLogger::install().take();
  }
  std::vector<const DrawCall*> fills() const {
    std::vector<const DrawCall*> out;
    for (const auto& c : canvas.calls()) {
      if (c.kind == DrawCall::Kind::FillPath || c.kind == DrawCall::Kind::FillRect) out.push_back(&c);
    }
    return out;
  }
  std::vector<const DrawCall*> strokes() const {
    std::vector<const DrawCall*> out;
    for (const auto& c : canvas.calls()) {
      if (c.kind == DrawCall::Kind::StrokePath) out.push_back(&c);
    }
    return out;
  }
  // Fills and strokes in one solid colour.
  std::vector<const DrawCall*> fills_of(const Color& color) const { return in_color(fills(), color); }
  std::vector<const DrawCall*> strokes_of(const Color& color) const { return in_color(strokes(), color); }
  static std::vector<const DrawCall*> in_color(const std::vector<const DrawCall*>& calls, const Color& color) {
    std::vector<const DrawCall*> out;
    for (const DrawCall* c : calls) {
      const Color* solid = std::get_if<Color>(&c->paint->shader.kind);
      if (solid && same_color(*solid, color)) out.push_back(c);
    }
    return out;
  }
  YamlValue element;
  RenderContext ctx;
  RecordingTextEngine engine;
  ChartText text;
  RecordingCanvas canvas{800, 600};
  std::vector<std::string> warnings;
};

// The box a fill lands on in layer space (its path's points through its transform).
inline Rect layer_bounds(const DrawCall& call) {
  auto b = call.path.transformed(call.transform).bounds();
  return b ? *b : Rect{};
}

inline void expect_rect(const Rect& r, float x, float y, float w, float h, float tolerance = 1e-3f) {
  EXPECT_NEAR(r.x, x, tolerance);
  EXPECT_NEAR(r.y, y, tolerance);
  EXPECT_NEAR(r.w, w, tolerance);
  EXPECT_NEAR(r.h, h, tolerance);
}

// Drawn pixels against a golden PNG beside the tests: each channel may differ by 2
// (anti-aliasing of other cairo builds). VEXA_UPDATE_GOLDENS=1 writes the golden.
inline void expect_chart_golden(const Pixmap& page, const std::string& name) {
  const auto path = std::filesystem::path(CHART_TEST_DIR) / "golden" / name;
  auto png = encode_png(page);
  ASSERT_TRUE(png.ok());
  if (std::getenv("VEXA_UPDATE_GOLDENS")) pptd::render::testing::write_bytes(path, *png);
  const RasterImage want = pptd::render::testing::read_png(path);
  const RasterImage got = *decode_raster(*png);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  std::size_t off = 0;
  for (std::size_t i = 0; i < got.rgba.size(); ++i) off += std::abs(int(got.rgba[i]) - int(want.rgba[i])) > 2;
  EXPECT_EQ(off, 0u) << name;
}

}  // namespace pptd::render::chart::testing
