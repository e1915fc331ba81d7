#pragma once
// Solid and gradient fills, the group-fill index, and the small mapping builder.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Up to four pairs in order; a repeated key keeps its first place.
YamlValue yaml_mapping_of(std::initializer_list<std::pair<std::string_view, YamlValue>> pairs);

// The first solidFill among the siblings.
std::optional<YamlValue> convert_solid_fill(const std::vector<XmlNode>& siblings, const ThemeColors& colors);
// Outline gradients (ln) are no fill unless outline_gradient_fills says they
// stand for a chart series drawn as a line.
std::optional<YamlValue> convert_gradient_fill(const XmlNode& properties, const ThemeColors& colors,
                                               bool outline_gradient_fills = false);

// The first pattFill among the properties' children: `type` "pattern", the preset
// `pattern`, its foreground `color` and its `backgroundColor`.
std::optional<YamlValue> convert_pattern_fill(const XmlNode& properties, const ThemeColors& colors);

// A theme fill style's placeholder colour (phClr) replaced by a reference's colour,
// with the placeholder's own modifiers after the colour's.
void put_placeholder_color(XmlNode& node, const XmlNode& color);
// Entry `index` (from 1) of a theme fill style list, solid, gradient or pattern, in the
// colour of the reference's colour element; none for other kinds or no entry.
std::optional<YamlValue> theme_fill_style(const XmlNode& list, std::size_t index, const XmlNode* color,
                                          const ThemeColors& colors);

struct GroupFill {
  enum class Kind { Unset, NoFill, Solid };
  Kind kind = Kind::Unset;
  std::string color;
};
// Shape name -> one stack (outermost group first) per shape of that name.
using GroupFillIndex = std::map<std::string, std::vector<std::vector<GroupFill>>>;
GroupFillIndex collect_group_fills(const XmlNode& root, const ThemeColors& colors);

}  // namespace pptd::convert
