#pragma once
// DrawingML colour elements to PPTD colour texts ("#RRGGBB", "#RRGGBBAA" or
// "$name"), and the colour map of a slide.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert {

// Theme colour name -> colour text as the theme holds it ("#" + attribute text).
// A package writes "$name" references to one theme only, the manifest's; a page
// under another master's theme resolves its colours in its own theme and names
// them by the manifest's (`written`, none when this table is the manifest's).
struct ThemeColors : std::map<std::string, std::string> {
  using std::map<std::string, std::string>::map;
  const std::map<std::string, std::string>* written = nullptr;
};

// The table "$name" references a colour resolved in `colors` are written against.
inline const std::map<std::string, std::string>& written_colors(const ThemeColors& colors) {
  return colors.written ? *colors.written : colors;
}
// Mapping name (bg1, tx1, accent1 ...) -> theme colour name.
using ColorMap = std::map<std::string, std::string>;

// dk1, lt1, dk2, lt2, accent1..6, hlink, folHlink.
const std::array<std::string_view, 12>& standard_color_names();

std::optional<double> read_val_number(const XmlNode& element);
// Six upper-case hex digits of a named colour (`prstClr` val), case as written.
std::optional<std::string_view> preset_color_hex(std::string_view name);
// The colour element kinds, in the order a search below a node prefers them.
const std::array<std::string_view, 4>& color_element_kinds();
std::optional<std::string> resolve_color_element(const XmlNode& element, const ThemeColors& colors);
std::optional<std::string> resolve_color_below(const XmlNode& node, const ThemeColors& colors);
std::optional<double> read_alpha(const XmlNode& element);
std::optional<std::string> theme_color_reference(std::string_view color, const ThemeColors& colors);
ColorMap read_color_map(std::string_view slide_text, const std::optional<std::string>& layout_text,
                        const std::optional<std::string>& master_text);
// One part's clrMap (or overrideClrMapping) over a map, as read_color_map applies it.
void apply_color_map_override(ColorMap& map, std::string_view part_text);
// "{name}={value}" joined with "," in name order.
std::string color_map_key(const ColorMap& map);

}  // namespace pptd::convert
