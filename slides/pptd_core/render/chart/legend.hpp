#pragma once
// Legends (one row at the top or bottom, one column at the left or right) and the
// marker shapes legends and point series share.

#include <array>
#include <cstddef>
#include <functional>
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
// The height a top or bottom legend needs beyond one row, when its entries wrap.
float legend_extra_height(const ChartCall& call, const LegendOptions& legend, const ChartFontFamily& family, float W,
                          float H);
void draw_legend(const ChartCall& call, const LegendOptions& legend, const ChartFontFamily& family, bool has_title,
                 float width, float height);

std::optional<Path> marker_path(MarkerShape shape, float x, float y, float size);
void draw_marker(Canvas& layer, const Transform& to_layer, std::optional<Color> fill,
                 const std::optional<MarkerBorder>& border, MarkerShape shape, float x, float y, float size);
void draw_marker_fill(Canvas& layer, const Transform& to_layer, MarkerShape shape, const ChartFill& fill,
                      const std::optional<MarkerBorder>& border, float x, float y, float size);
// Many markers of one look (a series' points): on an axis-aligned layer each is drawn
// once per quarter-pixel phase into a small pixmap and copied to its places, since
// rasterising a bordered circle at every one of thousands of points is most of a dense
// line chart's page. Few markers, a rotated or skewed layer, or a marker too large for
// a stamp are drawn as they are. `draw` draws one marker centred at (x, y) through a
// transform; `reach` is how far from the centre it may paint, in chart units.
// How far a marker of this size and border paints from its centre along either axis,
// miter joins included.
float marker_reach(float size, const std::optional<MarkerBorder>& border);

class MarkerStamps {
 public:
  using Draw = std::function<void(Canvas&, const Transform&, float x, float y)>;
  MarkerStamps(const Transform& to_layer, float reach, std::size_t count, Draw draw);
  void draw_at(Canvas& layer, float x, float y);

  // From this many markers on, stamps pay for drawing them.
  static constexpr std::size_t kFrom = 32;
  static constexpr int kPhases = 4;  // per pixel, on each axis

 private:
  Transform to_layer_;
  Draw draw_;
  bool stamped_ = false;
  int half_w_ = 0, half_h_ = 0;  // stamp centre, in whole pixels from its corner
  std::array<std::optional<Pixmap>, kPhases * kPhases> stamps_;
};

// A 10 × 10 square with corners rounded to radius 2.5.
Path swatch_path(float x, float y);

}  // namespace pptd::render::chart
