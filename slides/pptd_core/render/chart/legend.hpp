#pragma once
// Legends (one row at the top or bottom, one column at the left or right) and the
// marker shapes legends and point series share.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pptd_core/render/chart/chart_renderer.hpp"
#include "pptd_core/render/chart/fill.hpp"

namespace pptd::render::chart {

enum class MarkerShape { Circle = 0, Square = 1, Diamond = 2, Triangle = 3 };

struct MarkerBorder {
  Color color;
  float width = 1;
};

struct MarkerSpec {
  MarkerShape shape = MarkerShape::Circle;
  ChartFill fill;
  std::optional<MarkerBorder> border;
};

struct BoxSwatch {
  ChartFill fill;
  std::optional<MarkerBorder> border;
};
struct LineSwatch {
  Color color;
  float width = 2;
  std::vector<float> dash;
  std::optional<MarkerSpec> marker;  // none: the default white circle
};

struct LegendItem {
  std::string name;
  std::variant<BoxSwatch, LineSwatch> swatch;
};

enum class LegendPosition { Top = 0, Bottom = 1, Left = 2, Right = 3 };

struct LegendOptions {
  std::vector<LegendItem> items;
  Color color{84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1};
  float font_size = 12;
  bool shown = true;
  LegendPosition position = LegendPosition::Bottom;
};

LegendOptions read_legend_options(const YamlValue* legend, std::vector<LegendItem> items, const YamlValue* theme);
void draw_legend(const ChartCall& call, const LegendOptions& legend, const ChartFontFamily& family, bool has_title,
                 float width, float height);

std::optional<Path> marker_path(MarkerShape shape, float x, float y, float size);
void draw_marker(Canvas& layer, const Transform& to_layer, std::optional<Color> fill,
                 const std::optional<MarkerBorder>& border, MarkerShape shape, float x, float y, float size);
void draw_marker_fill(Canvas& layer, const Transform& to_layer, MarkerShape shape, const ChartFill& fill,
                      const std::optional<MarkerBorder>& border, float x, float y, float size);
// A 10 × 10 square with corners rounded to radius 2.5.
Path swatch_path(float x, float y);

}  // namespace pptd::render::chart
