#pragma once
// Fonts and single lines of text. Faces come from the font database (the system's font
// files); a line is shaped once and can be measured, truncated and drawn into a bitmap.
// Without any usable font a line still measures (an estimate from the point size) and
// draws nothing.

#include <memory>
#include <string>
#include <string_view>

#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/image.hpp"

namespace platform::overlay {

namespace detail {
struct TextAccess;
}

enum class FontWeight { regular, medium, semibold, bold };

struct Font {
  double size = 13;
  FontWeight weight = FontWeight::regular;
  bool monospacedDigits = false;  // every digit has the same advance

  static Font system(double size, FontWeight weight = FontWeight::regular) { return {size, weight, false}; }
  static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::regular) {
    return {size, weight, true};
  }
  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { left, center, right };

// One shaped line. Coordinates: x along the baseline from the line's start, y up from the
// baseline.
class TextLine {
 public:
  TextLine(std::string_view text, const Font& font);

  const std::string& text() const;
  const Font& font() const;
  // Typographic width (sum of advances) and the font's ascent, descent (positive) and leading.
  double width() const;
  double ascent() const;
  double descent() const;
  double leading() const;
  // Typographic size: width by ascent + descent + leading, each rounded up.
  Size fittingSize() const;
  // The box of the glyphs' ink; empty for blank text.
  Rect inkBounds() const;
  // This line when it fits `width`, else the longest start of it that fits together with
  // `mark` ("…"), ending in `mark`.
  TextLine truncated(double width, std::string_view mark = "\xE2\x80\xA6") const;
  // Draws the line with its baseline origin at `origin` (points, y up from the bitmap's
  // bottom) into a bitmap of `scale` pixels per point.
  void draw(Bitmap& target, double scale, Point origin, Rgba colour) const;

 private:
  friend struct detail::TextAccess;
  struct Shaped;
  std::shared_ptr<const Shaped> shaped_;
};

}  // namespace platform::overlay
