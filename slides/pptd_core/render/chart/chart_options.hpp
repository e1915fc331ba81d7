#pragma once
// The option model every chart renderer reads the same way: keys of the element
// itself, `series` over `seriesDefaults`, `data` columns and rows, the font family,
// the title, the palette, the background and the border.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render::chart {

inline constexpr std::string_view kTargetChart = "pptd_core::render::chart";
inline constexpr std::string_view kDefaultChartFamily = ".SF NT";

const YamlValue* chart_get(const YamlValue& mapping, std::string_view key);
std::optional<double> chart_get_number(const YamlValue& mapping, std::string_view key);
// The list items that are lists (tags looked through), in order.
std::vector<const YamlValue*> collect_row_lists(const std::vector<YamlValue>& items);
// A series mapping over its type's `seriesDefaults`; the `deep_keys` merged one level deep.
YamlValue series_over_defaults(const YamlValue& series, const YamlValue& element,
                               std::initializer_list<std::string_view> deep_keys);
// Each series mapping merged over its type's defaults; "marker", "dataLabels" and
// "border" merged one level deep.
std::vector<YamlValue> series_with_defaults(const std::vector<YamlValue>& series, const YamlValue& element);

struct ChartFontFamily {
  // `ea` empty: one family for all text; else latin for non-CJK runs, ea for CJK runs.
  std::string latin;
  std::string ea;
  bool split() const { return !ea.empty(); }
  bool operator==(const ChartFontFamily&) const = default;
};
ChartFontFamily read_chart_font_family(const YamlValue& element);

struct ChartTitle {
  std::string text;
  Color color;
  float font_size = 18;
};
std::optional<ChartTitle> read_chart_title(const YamlValue& element, const YamlValue* theme);

// Entry i's colour from the ten-colour palette.
Color chart_palette_color(std::size_t index, const YamlValue* theme);
// Entry i's colour text ("#1783FF", ...).
std::string_view chart_palette_hex(std::size_t index);

struct ChartData {
  std::vector<std::string> cols;
  std::vector<const YamlValue*> rows;  // each a list
};
// `data` read as columns and rows; none when `data` is not a mapping.
std::optional<ChartData> read_chart_data(const YamlValue& element);
// The index of the first column named by `encode[role]`.
std::optional<std::size_t> encode_column(const YamlValue* encode, std::string_view role,
                                         const std::vector<std::string>& cols);

enum class ChartKind { Cartesian, Pie, Radar, Heatmap, Graph };
// The string `type`s of the series mappings, in order.
std::vector<std::string> series_type_list(const YamlValue* series);
std::optional<ChartKind> dispatch_chart_kind(const std::vector<std::string>& types);
// ["bar", "pie"], each name quoted with " and \ escaped.
std::string format_type_list(const std::vector<std::string>& types);

// Chart space (element box, points) to layer pixels.
Transform chart_transform(const YamlValue& element, float scale, float dx, float dy);
// The element box as single-precision sizes; none unless both are above 0.
std::optional<std::pair<float, float>> chart_box(const YamlValue& element);
void draw_chart_background(Canvas& layer, RenderContext& context, const YamlValue& element, const Transform& to_layer,
                           float width, float height);
void draw_chart_border(Canvas& layer, const YamlValue& element, const YamlValue* theme, const Transform& to_layer,
                       float width, float height);

}  // namespace pptd::render::chart
