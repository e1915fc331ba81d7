#pragma once
// Constructs whose full layout comes with the stretchy shapes, delimiters,
// arrays, diagrams and proof trees. Until then each entry point gives a
// plain stand-in (a single glyph, the body alone, or an empty box) so that a
// formula using them still lays out. The real layouts replace the bodies in
// pending_constructs.cpp; the signatures here are what the engine calls.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "morvel-layout/arrays.hpp"
#include "morvel-layout/cd_arrows.hpp"
#include "morvel-layout/extensible_arrows.hpp"
#include "morvel-layout/left_right.hpp"
#include "morvel-layout/proof_trees.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

// Over- and under-accents (accent, accentUnder nodes).
LayoutBox layout_accent(const ParseNode& node, const LayoutOptions& options);
// A delimiter of the given total size (height plus depth, in em): a glyph of
// the ordinary or a size face, or a stack of pieces centred on the axis.
LayoutBox make_delimiter(std::string_view delim, double target, const LayoutOptions& options);
// The filled bar between brace pieces: width 0.88889, the given height.
LayoutBox make_brace_extender(double height, const LayoutOptions& options);
// The filled outline of \shortmid: height h above the baseline, depth d below.
LayoutBox shortmid_bar(double height, double depth, double width, const LayoutOptions& options);
LayoutBox layout_cancel(std::string_view label, const ParseNode& body, const LayoutOptions& options);
LayoutBox layout_phase(const ParseNode& body, const LayoutOptions& options);
LayoutBox layout_angl(const ParseNode& body, const LayoutOptions& options);

// Text styles of a style attribute.
struct HtmlStyle {
  std::optional<double> font_size;
  std::optional<Color> color;
  std::optional<Color> background;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};
HtmlStyle parse_style_attribute(std::string_view text);
// The body underlined 2.5 rule thicknesses below its depth.
LayoutBox layout_underline(LayoutBox body, MathStyle style, Color color);
// The simple stroked brace outline of width x (seven commands).
std::vector<PathCommand> brace_path(bool over, double x);

}  // namespace morvel
