#pragma once
// The values every layout construct shares: math styles, layout options, the
// box tree and the drawables a box tree flattens into.
//
// Lengths are em of the box's own style; heights grow up from the baseline,
// depths down; path and display coordinates grow downwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvel-font/font_metrics.hpp"
#include "morvel-font/symbols.hpp"
#include "morvel-types/color.hpp"

namespace morvel {

// 0 display, 2 text, 4 script, 6 scriptscript; odd numbers are the cramped forms.
using MathStyle = std::uint8_t;
inline constexpr MathStyle kDisplayStyle = 0;
inline constexpr MathStyle kTextStyle = 2;
inline constexpr MathStyle kScriptStyle = 4;
inline constexpr MathStyle kScriptScriptStyle = 6;

inline constexpr Color kBlack{0, 0, 0, 1};

std::uint8_t style_size_index(MathStyle s);
double style_multiplier(MathStyle s);
bool is_display_style(MathStyle s);
bool is_script_style(MathStyle s);
MathStyle style_text(MathStyle s);
MathStyle style_cramp(MathStyle s);
MathStyle style_sup(MathStyle s);
MathStyle style_sub(MathStyle s);
MathStyle style_numerator(MathStyle s);
MathStyle style_denominator(MathStyle s);
MathStyle style_root_index(MathStyle s);

struct LeftRightReuse;

struct LayoutOptions {
  std::optional<float> rel_spacing_cap;
  std::optional<float> middle_delim_height;
  Color color = kBlack;
  float aux_length = 0;
  MathStyle style = kTextStyle;
  // Set while a \left group with a \middle lays its body out twice: the
  // \left groups nested in it are laid out in the first pass only.
  LeftRightReuse* left_right_reuse = nullptr;

  LayoutOptions with_style(MathStyle s) const {
    LayoutOptions o = *this;
    o.style = s;
    return o;
  }
  LayoutOptions with_color(Color c) const {
    LayoutOptions o = *this;
    o.color = c;
    return o;
  }
};

struct PathCommand {
  enum Tag : std::uint8_t { move_to = 0, line_to = 1, cubic_to = 2, quad_to = 3, close = 4 };
  Tag tag = move_to;
  // move/line: x, y; cubic: x1 y1 x2 y2 x y; quad: x1 y1 x y.
  double v[6] = {0, 0, 0, 0, 0, 0};

  static PathCommand move(double x, double y) { return {move_to, {x, y}}; }
  static PathCommand line(double x, double y) { return {line_to, {x, y}}; }
  static PathCommand cubic(double x1, double y1, double x2, double y2, double x, double y) {
    return {cubic_to, {x1, y1, x2, y2, x, y}};
  }
  static PathCommand quad(double x1, double y1, double x, double y) { return {quad_to, {x1, y1, x, y}}; }
  static PathCommand closed() { return {close, {}}; }
  // Number of coordinates the command carries.
  int coordinate_count() const;
  bool operator==(const PathCommand& o) const;
};

enum class BoxKind : std::uint8_t {
  HBox = 0, VBox = 1, Glyph = 2, Rule = 3, Kern = 4, Fraction = 5, SupSub = 6, Radical = 7,
  OpLimits = 8, Accent = 9, LeftRight = 10, Array = 11, Path = 12, Framed = 13, Raise = 14,
  Scaled = 15, PathOverlay = 16, Overline = 17, Underline = 18, Canvas = 19, Empty = 20,
};

struct LayoutBox;

// An owned child box, possibly absent; copying copies the whole subtree.
// `share` makes a second reference to the same finished subtree, for a
// construct that draws one body twice; such boxes are never changed again.
class OptBox {
 public:
  OptBox() = default;
  OptBox(LayoutBox&& b);
  OptBox(const OptBox& o);
  OptBox(OptBox&&) noexcept = default;
  OptBox& operator=(const OptBox& o);
  OptBox& operator=(OptBox&&) noexcept = default;
  ~OptBox();
  static OptBox share(const OptBox& o) {
    OptBox b;
    b.p_ = o.p_;
    return b;
  }
  explicit operator bool() const { return static_cast<bool>(p_); }
  LayoutBox& operator*() const { return *p_; }
  LayoutBox* operator->() const { return p_.get(); }
  LayoutBox* get() const { return p_.get(); }

 private:
  std::shared_ptr<LayoutBox> p_;
};

namespace boxes {
struct HBox { std::vector<LayoutBox> children; };
struct VBoxEntry {
  OptBox box;        // absent: a kern entry
  double shift = 0;  // box entries: to the right
  double kern = 0;   // kern entries: vertical space
};
struct VBox { std::vector<VBoxEntry> entries; };
struct Glyph { std::uint32_t code_point = 0; FontId font = 7; };
struct Rule { double thickness = 0; double raise = 0; };
struct Kern {};
struct Fraction {
  OptBox numerator, denominator;
  double numerator_shift = 0, denominator_shift = 0, bar_thickness = 0;
  double numerator_scale = 1, denominator_scale = 1;
};
struct SupSub {
  OptBox base, sup, sub;
  double sup_shift = 0, sub_shift = 0, sup_scale = 1, sub_scale = 1, sup_kern = 0, sub_kern = 0;
  bool limits = false;
};
struct Radical {
  OptBox body, index;
  double surd_x = 0, index_scale = 1, rule_thickness = 0, surd_size = 1;
  double index_x = 0;  // where the index starts, in em from the box's left edge
};
struct OpLimits {
  OptBox base, over, under;
  double base_shift = 0, over_gap = 0, under_gap = 0, slant = 0, over_scale = 1, under_scale = 1;
};
struct Accent {
  OptBox body, accent;
  double accent_raise = 0, skew = 0, under_gap = 0;
  bool is_under = false;
};
struct LeftRight { OptBox left, right, body; };
struct Array {
  std::vector<std::vector<LayoutBox>> rows;
  std::vector<double> col_widths;
  std::vector<std::uint8_t> col_aligns;
  std::vector<double> row_heights, row_depths;
  std::vector<std::uint8_t> col_separators;  // 0 solid, 1 dashed, 2 none
  std::vector<std::vector<bool>> hlines;     // true: dashed
  std::vector<OptBox> tags;
  double col_gap = 0, top = 0, left_pad = 0, rule_thickness = 0, double_rule_sep = 0;
  double content_width = 0, tag_gap = 0, tag_width = 0;
};
struct Path { std::vector<PathCommand> commands; bool filled = false; };
struct Framed {
  OptBox body;
  double frame_sep = 0, border_width = 0;
  Color border_color = kBlack;
  std::optional<Color> background;
  bool has_border = false;
};
struct Raise { OptBox body; double raise = 0; };
struct Scaled { OptBox body; double factor = 1; };
struct PathOverlay { std::vector<PathCommand> commands; OptBox body; };
struct Overline { OptBox body; double thickness = 0; };
struct Underline { OptBox body; double thickness = 0, gap = 0; };
struct CanvasChild { OptBox child; double dx = 0, dy = 0; };
struct CanvasRule { double x = 0, y = 0, width = 0, thickness = 0; bool dashed = false; };
struct Canvas { std::vector<CanvasChild> children; std::vector<CanvasRule> rules; };
struct Empty {};
}  // namespace boxes

// Alternative order follows the kind numbers.
using BoxData = std::variant<boxes::HBox, boxes::VBox, boxes::Glyph, boxes::Rule, boxes::Kern,
                             boxes::Fraction, boxes::SupSub, boxes::Radical, boxes::OpLimits,
                             boxes::Accent, boxes::LeftRight, boxes::Array, boxes::Path, boxes::Framed,
                             boxes::Raise, boxes::Scaled, boxes::PathOverlay, boxes::Overline,
                             boxes::Underline, boxes::Canvas, boxes::Empty>;

struct LayoutBox {
  BoxData data = boxes::Empty{};
  double width = 0;
  double height = 0;
  double depth = 0;
  Color color = kBlack;

  BoxKind kind() const { return static_cast<BoxKind>(data.index()); }
  template <typename T>
  T& as() { return std::get<T>(data); }
  template <typename T>
  const T& as() const { return std::get<T>(data); }
  template <typename T>
  T* get_if() { return std::get_if<T>(&data); }
  template <typename T>
  const T* get_if() const { return std::get_if<T>(&data); }
};

LayoutBox empty_box();
LayoutBox kern_box(double width);
LayoutBox glyph_box(std::uint32_t cp, FontId font, double w, double h, double d, Color c);
// A box of the given kind data and size.
LayoutBox make_box(BoxData data, double w, double h, double d, Color c);
// Side by side on one baseline: sum of widths, heights and depths at least 0, black.
LayoutBox hbox_of(std::vector<LayoutBox> children);
// Wraps a box in a Scaled box whose sizes are the body's times the factor.
LayoutBox scaled_box(LayoutBox body, double factor, Color c);

// One drawable, in absolute coordinates with y growing downwards.
struct GlyphItem {
  std::string font_name;
  double x = 0, y = 0, size = 1;
  Color color = kBlack;
  std::uint32_t code_point = 0;
};
struct LineItem {
  double x = 0, y = 0, width = 0, thickness = 0;
  Color color = kBlack;
  bool dashed = false;
};
struct RectItem {
  Color color = kBlack;
  double x = 0, y = 0, width = 0, height = 0;
};
struct PathItem {
  std::vector<PathCommand> commands;
  double x = 0, y = 0;
  Color color = kBlack;
  bool filled = false;
};
using DisplayItem = std::variant<GlyphItem, LineItem, RectItem, PathItem>;

}  // namespace morvel
