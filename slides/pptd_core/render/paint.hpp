#pragma once
// What the drawing layer paints with: solid colours and gradients (made only through
// the checked factories, which refuse degenerate and non-finite geometry), stroke
// settings and the settings of drawing one pixmap onto another.

#include <optional>
#include <variant>
#include <vector>

#include "pptd_core/render/color.hpp"
#include "pptd_core/render/hatch_patterns.hpp"
#include "pptd_core/render/transform.hpp"

namespace pptd::render {

struct GradientStop {
  Color color;
  float position = 0;
  bool operator==(const GradientStop&) const = default;
};

struct LinearGradient {
  Point start, end;
  std::vector<GradientStop> stops;  // positions rising, 0..1
  bool operator==(const LinearGradient&) const = default;
};

// Two-point conical: from the start circle to the end circle.
struct RadialGradient {
  Point start;
  float start_radius = 0;
  Point end;
  float end_radius = 0;
  std::vector<GradientStop> stops;
  bool operator==(const RadialGradient&) const = default;
};

// A preset pattern repeated over the plane, each of its pixels `cell` units square.
struct HatchPattern {
  HatchBits rows{};
  Color foreground, background;
  float cell = kHatchCellPoints;
  bool operator==(const HatchPattern&) const = default;
};

struct Shader {
  std::variant<Color, LinearGradient, RadialGradient, HatchPattern> kind;
  Transform transform;  // the gradient's own transform, before the drawing transform

  static Shader solid(Color c) { return {c, {}}; }
  static Shader hatch(HatchPattern p) { return {p, {}}; }
  // Beyond the ends the end colours continue (pad). None for no stops, non-finite
  // values, coincident points or a zero end radius; one stop gives its colour.
  // Positions are clamped to 0..1 and made non-decreasing in the order given.
  static std::optional<Shader> linear(Point start, Point end, std::vector<GradientStop> stops,
                                      const Transform& transform = {});
  static std::optional<Shader> radial(Point start, float start_radius, Point end, float end_radius,
                                      std::vector<GradientStop> stops, const Transform& transform = {});
  bool operator==(const Shader&) const = default;
};

enum class BlendMode { SourceOver, Source, DestinationIn, DestinationOut, Multiply, Screen, Darken, Lighten };

struct Paint {
  Shader shader = Shader::solid({});
  bool anti_alias = true;
  BlendMode blend = BlendMode::SourceOver;
  bool operator==(const Paint&) const = default;
};

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct Dash {
  std::vector<float> intervals;  // on, off, on, off...
  float offset = 0;
  // None for fewer than two or an odd number of intervals, a negative or non-finite
  // one, a zero total or a non-finite offset.
  static std::optional<Dash> make(std::vector<float> intervals, float offset);
  bool operator==(const Dash&) const = default;
};

struct Stroke {
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 4;
  std::optional<Dash> dash;
  bool operator==(const Stroke&) const = default;
};

enum class FilterQuality { Nearest, Bilinear };

struct PixmapPaint {
  float opacity = 1;
  BlendMode blend = BlendMode::SourceOver;
  FilterQuality quality = FilterQuality::Nearest;
  bool operator==(const PixmapPaint&) const = default;
};

}  // namespace pptd::render
