#pragma once
// Layout of parse nodes into boxes: expression lists with TeX's spacing, the
// node dispatch and the constructs built here.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "morvel-layout/layout_box.hpp"
#include "morvel-parser/parse_node.hpp"

namespace morvel {

// TeX atom classes; 255 for a node that takes no part in spacing.
inline constexpr std::uint8_t kClassOrd = 0, kClassOp = 1, kClassBin = 2, kClassRel = 3, kClassOpen = 4,
                              kClassClose = 5, kClassPunct = 6, kClassInner = 7, kNoClass = 255;

// Inter-atom space in mu between two classes (0..7) in a style.
int inter_atom_space(std::uint8_t previous, std::uint8_t current, MathStyle style);

std::uint8_t atom_class(const ParseNode& node);
LayoutBox layout_expression(std::span<const ParseNode> nodes, const LayoutOptions& options, bool spaced = true);
LayoutBox layout_node(const ParseNode& node, const LayoutOptions& options);
LayoutBox layout_spacing(std::string_view command, MathStyle style);

// Symbol boxes.
LayoutBox layout_symbol(std::string_view text, Mode mode, const LayoutOptions& options);

// Fractions, radicals, horizontal braces, frames.
LayoutBox layout_fraction(const nodes::GenFrac& frac, const LayoutOptions& options);
LayoutBox layout_radical(const nodes::Sqrt& sqrt, const LayoutOptions& options);
LayoutBox layout_horiz_brace(const nodes::HorizBrace& brace, const LayoutOptions& options);
LayoutBox layout_frame(const nodes::Enclose& enclose, const LayoutOptions& options);
// The face of the surd sign for a radical of the given size.
FontId surd_font(double surd_size);

// Operator names, verbatim text, links, styled groups.
LayoutBox layout_operatorname_body(const NodeList& body, const LayoutOptions& options);
LayoutBox layout_verb(const nodes::Verb& verb, const LayoutOptions& options);
LayoutBox layout_href(const nodes::Href& href, const LayoutOptions& options);
LayoutBox layout_html(const nodes::Html& html, const LayoutOptions& options);

// Big operators: the nucleus and its italic correction.
std::pair<LayoutBox, double> layout_operator(std::string_view name, bool symbol, const NodeList* body,
                                             const LayoutOptions& options);

// Scripts and limits.
bool takes_limits(const ParseNode& base, MathStyle style);
LayoutBox layout_scripts(const ParseNode* base, const ParseNode* sup, const ParseNode* sub,
                         const LayoutOptions& options, FontId forced = kNoFont);
LayoutBox layout_limits(const ParseNode& base, const ParseNode* sup, const ParseNode* sub,
                        const LayoutOptions& options);

// Font commands and text runs.
FontId font_command_face(std::string_view name);
LayoutBox layout_font_command(std::string_view font, const ParseNode& body, const LayoutOptions& options);
LayoutBox layout_in_font(const ParseNode& node, FontId face, const LayoutOptions& options);
LayoutBox layout_plain_run(const NodeList& nodes, const LayoutOptions& options);
bool has_typewriter_glyph(const LayoutBox& box);
void descender_spans(const LayoutBox& box, double x, double scale, std::vector<std::pair<double, double>>& out);

// Helpers.
LayoutBox layout_as_mathrm(const NodeList& nodes, const LayoutOptions& options);
FontId symbol_font(std::string_view name, std::uint32_t code_point, bool text_mode);
double is_wide_char(std::uint32_t code_point);
struct GlyphSize {
  double width, height, depth;
};
GlyphSize fallback_glyph_metrics(std::uint32_t code_point, MathStyle style);
std::uint8_t class_from_name(std::string_view name);
std::optional<LayoutBox> white_circle_glyph(std::string_view name, bool text_mode, const LayoutOptions& options,
                                            FontId face);
LayoutBox origin_image_glyph(bool image, const LayoutOptions& options);

}  // namespace morvel
