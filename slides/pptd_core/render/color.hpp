#pragma once
// A straight (not premultiplied) RGBA colour, each component 0..1.

namespace pptd::render {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Color&) const = default;
};

}  // namespace pptd::render
