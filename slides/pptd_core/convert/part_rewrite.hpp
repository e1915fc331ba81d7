#pragma once
// Parts are normalised (alternate content settled, our uniform XML form) and
// their theme-answerable scheme colours rewritten to RGB before conversion.

#include <optional>
#include <string>
#include <string_view>

#include "pptd_core/convert/colors.hpp"

namespace pptd::convert {

std::string normalize_xml_part(std::string_view text);
void resolve_alternate_content(XmlNode& node);
std::string resolve_scheme_colors_in_xml(std::string_view text, const ColorMap& map, const ThemeColors& colors);
std::string replace_scheme_color(std::string_view text, std::string_view name, std::string_view hex);
std::string normalize_and_resolve_part(std::string_view text, const ColorMap& map, const ThemeColors& colors);

// A part normalised and colour-resolved, and its tree.
struct RewrittenPart {
  std::optional<std::string> text;  // none: the tree as write_xml_element writes it
  std::optional<XmlNode> tree;
};

// What normalize_and_resolve_part gives and that text's tree, from one parse:
// the colours are rewritten in the tree when that gives the same result, and
// then the text is left unwritten.
RewrittenPart rewrite_part(std::string_view text, const ColorMap& map, const ThemeColors& colors);
// The tree alone, for readers that need no text.
std::optional<XmlNode> rewrite_part_tree(std::string_view text, const ColorMap& map, const ThemeColors& colors);

}  // namespace pptd::convert
