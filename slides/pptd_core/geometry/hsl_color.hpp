#pragma once
// Colours in hue, saturation and lightness: the form in which DrawingML
// lightens and darkens (luminance modifiers, path fill modes).

#include <array>

namespace pptd {

struct Hsl {
  double h = 0;  // 0..1 of a turn
  double s = 0;
  double l = 0;
};

// Channels from 0 to 1.
Hsl rgb_to_hsl(double r, double g, double b);
std::array<double, 3> hsl_to_rgb(const Hsl& c);

}  // namespace pptd
