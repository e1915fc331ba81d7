#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/picture_crop.hpp"
#include "pptd_core/convert/shadows.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"

namespace pptd::convert {

namespace {

struct PictureWalk {
  const RelationshipMap& rels;
  std::string_view part_path;
  MediaStore& media;
  const ThemeColors& colors;
  GroupTransformTable groups;
  GroupLookupCounts counts;
  std::vector<YamlValue> out;

  void add(const XmlNode& pic) {
    if (auto e = convert_picture(pic, rels, part_path, media, colors, groups, counts)) out.push_back(std::move(*e));
  }

  void walk(const XmlNode& node) {
    for (const XmlNode& child : node.children) {
      std::string_view n = local_name(child.name);
      if (n == "pic") {
        add(child);
      } else if (n == "grpSp" || n == "AlternateContent" || n == "Choice" || n == "Fallback") {
        walk(child);
      } else if (n == "graphicFrame") {
        bool has_table = find_descendant(child, "tbl") != nullptr;
        if (const XmlNode* chart = find_descendant(child, "chart")) {
          auto id = node_attr(*chart, "id");
          if (id && rels.count(std::string(*id))) continue;
        }
        if (has_table) continue;
        if (const XmlNode* pic = find_descendant(child, "pic")) add(*pic);
      }
    }
  }
};

}  // namespace

std::optional<YamlValue> convert_picture(const XmlNode& pic, const RelationshipMap& rels, std::string_view part_path,
                                         MediaStore& media, const ThemeColors& colors,
                                         const GroupTransformTable& groups, GroupLookupCounts& counts) {
  auto name = shape_name_of(pic);
  if (!name) return std::nullopt;
  auto box = read_xfrm(pic);
  if (!box) return std::nullopt;
  const GroupChain& chain = lookup_group_transforms(groups, counts, *name);
  Bounds b = apply_group_chain(*box, chain);
  const XmlNode* blip_fill = find_descendant(pic, "blipFill");
  const XmlNode* blip = blip_fill ? find_descendant(*blip_fill, "blip") : nullptr;
  auto embed = blip ? node_attr(*blip, "embed") : std::nullopt;
  if (!embed) return std::nullopt;
  auto target = rels.find(std::string(*embed));
  if (target == rels.end()) return std::nullopt;
  const XmlNode* props = find_child(pic, "spPr");
  if (!props) return std::nullopt;
  std::string image_part = resolve_relationship_target(part_path, target->second);

  YamlValue e = YamlValue::mapping();
  e.set("elementId", YamlValue::string(*name));
  e.set("elementType", YamlValue::string("image"));
  e.set("bounds", bounds_value(b));
  if (const XmlNode* xfrm = find_child(*props, "xfrm"); xfrm || chain_turns(chain)) {
    std::optional<double> rotation;
    bool h = false, v = false;
    if (xfrm) {
      if (auto rot = node_attr(*xfrm, "rot")) {
        if (auto r = parse_decimal(*rot)) rotation = *r / 60000;
      }
      h = is_true_flag(node_attr(*xfrm, "flipH")), v = is_true_flag(node_attr(*xfrm, "flipV"));
    }
    if (chain_turns(chain)) {
      const Turn t = compose_group_turns({rotation.value_or(0), h, v}, chain);
      rotation = t.rotation != 0 ? std::optional<double>(t.rotation) : std::nullopt;
      h = t.flip_h, v = t.flip_v;
    }
    if (rotation) e.set("rotation", number_value(*rotation));
    if (h || v) e.set("flip", YamlValue::sequence({YamlValue::boolean(h), YamlValue::boolean(v)}));
  }
  const XmlNode* geometry = find_child(*props, "prstGeom");
  if (!geometry) geometry = find_child(*props, "custGeom");
  if (geometry) {
    YamlValue crop_shape = YamlValue::mapping();
    bool custom = local_name(geometry->name) == "custGeom";
    auto prst = node_attr(*geometry, "prst");
    crop_shape.set("shapeName", YamlValue::string(custom ? "custom" : prst ? std::string(*prst) : "rect"));
    std::vector<YamlValue> adjustments;
    for (const XmlNode* gd : find_descendants(*geometry, "gd")) {
      auto f = node_attr(*gd, "fmla");
      if (!f || f->substr(0, 4) != "val ") continue;
      if (auto v = parse_decimal(f->substr(4))) adjustments.push_back(number_value(*v));
    }
    if (!adjustments.empty()) crop_shape.set("adjustments", YamlValue::sequence(std::move(adjustments)));
    e.set("cropShape", std::move(crop_shape));
  }
  e.set("src", YamlValue::string(media.store(image_part)));
  YamlValue crop = convert_picture_crop(*blip_fill, *blip, colors);
  if (crop.untagged().is_mapping()) {
    for (const YamlPair& p : crop.untagged().pairs()) {
      if (p.key.untagged().is_string()) e.set(p.key.untagged().as_string(), p.value);
    }
  }
  if (auto border = convert_line_border(props->children, colors)) e.set("border", std::move(*border));
  if (auto shadow = convert_outer_shadow(*props, colors)) e.set("shadow", std::move(*shadow));
  return e;
}

std::vector<YamlValue> convert_slide_pictures(const XmlNode& tree, const RelationshipMap& rels,
                                              std::string_view part_path, MediaStore& media,
                                              const ThemeColors& colors) {
  PictureWalk walk{rels, part_path, media, colors, build_group_transforms(tree), {}, {}};
  const XmlNode* sp_tree = find_descendant(tree, "spTree");
  if (sp_tree) walk.walk(*sp_tree);
  return std::move(walk.out);
}

}  // namespace pptd::convert
