#pragma once
// Measuring and drawing chart text. Shaping goes through `ChartTextEngine`, the seam
// the renderer's text engine plugs into (tests plug in a recording one). Shaped texts are cached per chart
// by text, run attributes and pixel size, since charts measure the same labels often.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render::chart {

struct ChartTextStyle {
  ChartFontFamily family;
  Color color;
  float size = 12;
  bool bold = false;
};

enum class HAlign { Left = 0, Center = 1, Right = 2 };
enum class VAlign { Top = 0, Middle = 1, Bottom = 2 };

// What the text engine is given for one run.
struct ChartTextAttrs {
  std::string family;
  int weight = 400;
  std::uint32_t argb = 0xff000000;
  auto operator<=>(const ChartTextAttrs&) const = default;
};

struct ChartTextRun {
  std::string text;
  ChartTextAttrs attrs;
  auto operator<=>(const ChartTextRun&) const = default;
};

// One laid-out text, in pixels: the width of each line (one per source line) and
// whatever the engine needs to paint it again.
struct ShapedChartText {
  std::vector<float> line_widths;
  float line_height = 0;
  std::shared_ptr<const void> engine_data;
  float widest() const;
};

class ChartTextEngine {
 public:
  virtual ~ChartTextEngine() = default;
  // Font size and line height both `pixel_size`; no wrapping.
  virtual ShapedChartText shape(const std::vector<ChartTextRun>& runs, float pixel_size) = 0;
  // `to_layer` maps layout pixels (origin at the top of the first line) to the layer.
  virtual void paint(Canvas& layer, const ShapedChartText& text, const std::vector<ChartTextRun>& runs,
                     float pixel_size, const Transform& to_layer) = 0;
};

// The weight of a bold run: 600 for the system face and PingFang, else 700.
ChartTextAttrs text_attrs_for_family(RenderContext& context, const ChartTextStyle& style, std::string_view family);
bool is_cjk_family_name(std::string_view family);
// The CJK ranges text is split by.
bool is_cjk_scalar(char32_t c);
// Decodes one UTF-8 scalar at `i` and moves past it; a malformed byte is U+FFFD.
char32_t next_scalar(std::string_view s, std::size_t& i);
// Runs of the text by the family rules (CJK runs in the ea or fallback family).
std::vector<ChartTextRun> chart_text_runs(RenderContext& context, std::string_view text,
                                          const ChartTextStyle& style);

// Per-chart text: the engine and the shaping cache.
class ChartText {
 public:
  ChartText(RenderContext& context, ChartTextEngine& engine) : context_(context), engine_(engine) {}
  float measure(std::string_view text, const ChartTextStyle& style);
  // Centred on (x, y) and turned by `degrees` (reading direction (cos, sin) in chart
  // space), without the middle-alignment nudge of `draw`.
  void draw_turned(Canvas& layer, const Transform& chart_to_layer, std::string_view text, const ChartTextStyle& style,
                   float x, float y, float degrees);
  void draw(Canvas& layer, const Transform& chart_to_layer, std::string_view text, const ChartTextStyle& style,
            HAlign h, VAlign v, float x, float y);
  // Reads from bottom to top, centred on y. With `left_side` the text occupies the band
  // x − size .. x (glyph tops towards x − size), else x .. x + size.
  void draw_rotated(Canvas& layer, const Transform& chart_to_layer, std::string_view text,
                    const ChartTextStyle& style, bool left_side, float x, float y);
  std::size_t cache_size() const { return cache_.size(); }

 private:
  const ShapedChartText& layout(const std::vector<ChartTextRun>& runs, float pixel_size);
  RenderContext& context_;
  ChartTextEngine& engine_;
  std::map<std::pair<std::vector<ChartTextRun>, float>, ShapedChartText> cache_;
};

}  // namespace pptd::render::chart
