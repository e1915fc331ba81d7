#pragma once
// The passes of the shape converter, in the order convert_shapes runs them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/convert/element_passes.hpp"
#include "pptd_core/convert/shapes/shape_support.hpp"
#include "pptd_core/geometry/guide_formula.hpp"

namespace pptd::convert {

// A decoded element description (URL-safe Base64 of a JSON text), as a value.
std::optional<YamlValue> decode_element_metadata(std::string_view text);

std::string_view scan_local_name(std::string_view qualified);

// One primary element per shape, in the order the shapes end.
std::vector<YamlValue> scan_shapes(std::string_view part_text, const ThemeColors& colors,
                                   const GroupTransformTable& groups, const XmlNode& root);
// The same over the part's text as write_xml_element writes the tree, read
// from the tree itself.
std::vector<YamlValue> scan_shapes(const XmlNode& root, const ThemeColors& colors, const GroupTransformTable& groups);

// Text placement: the text of each shape with text joins or replaces its
// primary element.
void place_shape_texts(std::vector<YamlValue>& elements, const ShapeInput& input,
                       const GroupTransformTable& groups);

void convert_custom_geometries(const XmlNode& root, std::vector<YamlValue>& elements,
                               const GroupTransformTable& groups);
std::optional<std::vector<std::pair<double, double>>> polyline_from_path(std::string_view text);
// Straight lines and connectors of zero height or width become line elements
// as thick as their stroke; those of zero length draw nothing and are dropped.
void lift_zero_extent_lines(std::vector<YamlValue>& elements);
// A custom geometry's adjustments and guides, evaluated by the preset rules
// against the shape's size in EMU.
class CustomGuides {
 public:
  CustomGuides(const XmlNode& geometry, double w, double h);
  // A number, a built-in, adjustment or guide name; none when it does not resolve.
  std::optional<double> value(std::string_view token);

 private:
  Preset preset_;
  std::vector<double> adjustments_;
  GuideCache cache_;
  double w_, h_;
};

// Where the pen of one path stands, for arcs.
struct PathPen {
  std::optional<std::pair<double, double>> current, start;
};

// Without guides, point texts are copied as written and arcs give nothing.
std::optional<std::string> path_command(const XmlNode& child, CustomGuides* guides = nullptr, PathPen* pen = nullptr);

void apply_fill_alpha(const XmlNode& root, std::vector<YamlValue>& elements, const ThemeColors& colors);
void resolve_shape_styles(const ShapeInput& input, std::vector<YamlValue>& elements);
// A slide placeholder without a paint of its own shows the fill its layout or
// master placeholder gives it (such as a style's banner under a title).
void paint_inherited_placeholders(const ShapeInput& input, std::vector<YamlValue>& elements,
                                  const GroupTransformTable& groups);
// The shape that paints a placeholder with text from its own, its layout's or
// its master's fill and outline; none when none of them paints it.
std::optional<YamlValue> placeholder_paint_shape(const ShapeInput& input, const XmlNode& sp, const std::string& name,
                                                const GroupChain& chain);
void style_icon_elements(const XmlNode& root, std::vector<YamlValue>& elements, const ThemeColors& colors);
void fold_border_elements(std::vector<YamlValue>& elements);

std::optional<std::string> strip_matching_alpha(std::string_view color, double opacity);
void fold_alpha_into_opacity(YamlValue& element, double opacity, const ThemeColors& colors);

std::optional<YamlValue> convert_picture(const XmlNode& pic, const RelationshipMap& rels, std::string_view part_path,
                                         MediaStore& media, const ThemeColors& colors,
                                         const GroupTransformTable& groups, GroupLookupCounts& counts);
std::vector<std::string> collect_leaf_names(const XmlNode& tree);
// Document order with the elements of placeholders placed by their layout
// taken at their own shapes (they wear a LayoutPlacedId), then given their plain ids.
void order_marked_elements_by_document(std::vector<YamlValue>& elements, const XmlNode& tree);

}  // namespace pptd::convert
