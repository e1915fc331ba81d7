#include "pptd_core/convert/slide_background.hpp"

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/picture_crop.hpp"

namespace pptd::convert {

namespace {

// A picture background: the fill's crop or tiling, its picture by the owner's relationships.
std::optional<YamlValue> picture_background(const XmlNode& blip_fill, const RelationshipMap& rels,
                                            std::string_view owner_path, MediaStore& media,
                                            const ThemeColors& colors) {
  const XmlNode* blip = find_descendant(blip_fill, "blip");
  if (!blip) return std::nullopt;
  auto embed = node_attr(*blip, "embed");
  if (!embed) return std::nullopt;
  auto it = rels.find(std::string(*embed));
  if (it == rels.end()) return std::nullopt;
  YamlValue out = convert_picture_crop(blip_fill, *blip, colors);
  out.set("type", YamlValue::string("image"));
  out.set("src", YamlValue::string(media.store(resolve_relationship_target(owner_path, it->second))));
  return out;
}

bool is_color_element(std::string_view kind) {
  return kind == "srgbClr" || kind == "schemeClr" || kind == "sysClr" || kind == "prstClr" || kind == "scrgbClr" ||
         kind == "hslClr";
}

// The theme background a bgRef of 1001 and above names: a picture, a gradient or
// a colour of the theme's list, in the reference's colour.
std::optional<YamlValue> theme_background(const XmlNode& bg_ref, const ThemeBackgrounds& theme, MediaStore& media,
                                          const ThemeColors& colors) {
  if (!theme.list) return std::nullopt;
  auto idx = node_attr(bg_ref, "idx");
  auto n = idx ? parse_decimal(*idx) : std::nullopt;
  if (!n || *n < 1001 || *n > 1000 + double(theme.list->children.size())) return std::nullopt;
  XmlNode fill = theme.list->children[std::size_t(*n) - 1001];
  const XmlNode* color = nullptr;
  for (const XmlNode& c : bg_ref.children) {
    if (is_color_element(local_name(c.name))) {
      color = &c;
      break;
    }
  }
  if (color) put_placeholder_color(fill, *color);
  const std::string_view kind = local_name(fill.name);
  if (kind == "blipFill") {
    if (!theme.rels) return std::nullopt;
    return picture_background(fill, *theme.rels, theme.part_path, media, colors);
  }
  XmlNode holder;
  holder.name = "bgPr";
  holder.children.push_back(std::move(fill));
  if (kind == "gradFill") return convert_gradient_fill(holder, colors);
  if (kind == "pattFill") return convert_pattern_fill(holder, colors);
  if (kind == "solidFill") {
    if (auto c = resolve_color_below(holder, colors)) {
      return yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*c)}});
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<YamlValue> convert_background(const XmlNode& slide_root, const RelationshipMap& rels,
                                            std::string_view slide_path, MediaStore& media,
                                            const ThemeColors& colors, const ThemeBackgrounds& theme) {
  const XmlNode* bg = find_descendant(slide_root, "bg");
  if (!bg) return std::nullopt;
  if (const XmlNode* blip_fill = find_descendant(*bg, "blipFill")) {
    return picture_background(*blip_fill, rels, slide_path, media, colors);
  }
  if (auto gradient = convert_gradient_fill(*bg, colors)) return gradient;
  if (const XmlNode* props = find_child(*bg, "bgPr")) {
    if (auto pattern = convert_pattern_fill(*props, colors)) return pattern;
  }
  if (const XmlNode* ref = find_child(*bg, "bgRef")) {
    if (auto themed = theme_background(*ref, theme, media, colors)) return themed;
  }
  if (auto color = resolve_color_below(*bg, colors)) {
    return yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*color)}});
  }
  return std::nullopt;
}

}  // namespace pptd::convert
