#include "pptd_core/convert/slide_background.hpp"

#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/picture_crop.hpp"

namespace pptd::convert {

std::optional<YamlValue> convert_background(const XmlNode& slide_root, const RelationshipMap& rels,
                                            std::string_view slide_path, MediaStore& media,
                                            const ThemeColors& colors) {
  const XmlNode* bg = find_descendant(slide_root, "bg");
  if (!bg) return std::nullopt;
  if (const XmlNode* blip_fill = find_descendant(*bg, "blipFill")) {
    const XmlNode* blip = find_descendant(*blip_fill, "blip");
    if (!blip) return std::nullopt;
    auto embed = node_attr(*blip, "embed");
    if (!embed) return std::nullopt;
    auto it = rels.find(std::string(*embed));
    if (it == rels.end()) return std::nullopt;
    YamlValue out = convert_picture_crop(*blip_fill, *blip);
    out.set("type", YamlValue::string("image"));
    out.set("src", YamlValue::string(media.store(resolve_relationship_target(slide_path, it->second))));
    return out;
  }
  if (auto gradient = convert_gradient_fill(*bg, colors)) return gradient;
  if (auto color = resolve_color_below(*bg, colors)) {
    return yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*color)}});
  }
  return std::nullopt;
}

}  // namespace pptd::convert
