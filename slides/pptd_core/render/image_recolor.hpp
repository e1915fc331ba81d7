#pragma once
// Picture recolourings a deck asks for (`recolor` of an image element or an image
// fill), applied in the order given to the decoded picture before it is laid out.

#include <string>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/color.hpp"
#include "pptd_core/render/pixmap.hpp"

namespace pptd::render {

struct RecolorStep {
  enum class Kind { ColorChange, Duotone, Grayscale, BiLevel, Luminance };
  Kind kind = Kind::Grayscale;
  Color first, second;  // from and to, or the duotone's dark and light ends
  float a = 0, b = 0;   // bi-level threshold; brightness and contrast (-1..1)
};

// The steps of `owner`'s `recolor` list; steps of an unknown type or with colours that
// do not parse are left out.
std::vector<RecolorStep> read_recolor(const YamlValue& owner, const YamlValue* theme);
// A text that differs for every list that draws differently (empty for none).
std::string recolor_key(const std::vector<RecolorStep>& steps);
void apply_recolor(Pixmap& image, const std::vector<RecolorStep>& steps);

}  // namespace pptd::render
