#pragma once
// Fixed glyph metrics of the KaTeX faces, TeX's font parameters per script
// level, and the conversion of a TeX length to ems. All values are in ems.

#include <cstdint>
#include <optional>
#include <string_view>

#include "morvel-font/symbols.hpp"

namespace morvel {

struct CharMetrics {
  double depth = 0;
  double height = 0;
  double italic = 0;
  double skew = 0;
  double width = 0;
};

// One record per script level, in TeX's order of the parameters.
struct FontParams {
  double slant;
  double space;
  double stretch;
  double shrink;
  double xHeight;
  double quad;
  double extraSpace;
  double num1;
  double num2;
  double num3;
  double denom1;
  double denom2;
  double sup1;
  double sup2;
  double sup3;
  double sub1;
  double sub2;
  double supDrop;
  double subDrop;
  double delim1;
  double delim2;
  double axisHeight;
  double defaultRuleThickness;
  double bigOpSpacing1;
  double bigOpSpacing2;
  double bigOpSpacing3;
  double bigOpSpacing4;
  double bigOpSpacing5;
  double sqrtRuleThickness;
  double ptPerEm;
  double doubleRuleSep;
  double arrayRuleWidth;
  double fboxsep;
  double fboxrule;
};

// Metrics of a character in a KaTeX face (ids 0..18); nothing for the fallback
// faces, for 255 and for characters the face's table lacks.
std::optional<CharMetrics> char_metrics(FontId font, std::uint32_t code_point);

// The parameter record of a math style (0..7: display, text, script,
// scriptscript, each plain and cramped). Other numbers get the text record.
const FontParams& font_params(std::uint8_t style);

// A TeX length (the parser's measurement: number and unit text) in ems of the
// given style. Unknown units, and unit texts that are not two bytes, are ems.
double size_to_em(double number, std::string_view unit, std::uint8_t style);

}  // namespace morvel
