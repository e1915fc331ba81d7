#include "pptd_core/convert/graphic_frames.hpp"

#include "pptd_core/convert/charts/chart_convert.hpp"
#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/shapes/shape_support.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {

base::Result<std::vector<YamlValue>> convert_graphic_frame(const XmlNode& slide_root, const RelationshipMap& rels,
                                                           std::string_view slide_path, const ZipArchive& archive,
                                                           const ThemeColors& colors, const ColorMap& color_map,
                                                           std::uint64_t slide_number) {
  std::vector<YamlValue> charts;
  GroupTransformTable groups = build_group_transforms(slide_root);
  GroupLookupCounts counts;
  std::vector<const XmlNode*> frames = find_descendants(slide_root, "graphicFrame");
  if (rels.empty()) return charts;
  for (const XmlNode* frame : frames) {
    const XmlNode* chart_ref = find_descendant(*frame, "chart");
    if (!chart_ref) continue;
    auto id = node_attr(*chart_ref, "id");
    if (!id) continue;
    auto rel = rels.find(std::string(*id));
    if (rel == rels.end()) continue;
    std::string part = resolve_relationship_target(slide_path, rel->second);
    auto text = read_zip_part(archive, part);
    if (!text.ok()) {
      const std::string prefix = failed_to_read(part, "");
      std::string_view why = text.error();
      if (why.substr(0, prefix.size()) == prefix) why.remove_prefix(prefix.size());
      log_warning(kLogTarget, unusable_chart_part(part, shape_name_of(*frame).value_or(""), slide_number, why));
      continue;
    }
    if (!*text) continue;
    auto tree = rewrite_part_tree(**text, color_map, colors);
    if (!tree) continue;
    auto chart = charts::convert_chart(*tree, colors);
    if (!chart) continue;
    auto name = shape_name_of(*frame);
    if (!name) continue;
    auto box = read_xfrm(*frame);
    if (!box) continue;
    Bounds b = apply_group_chain(*box, lookup_group_transforms(groups, counts, *name));
    YamlValue element = chart->is_mapping() ? std::move(*chart) : YamlValue::mapping();
    element.set("elementId", YamlValue::string(*name));
    element.set("bounds", YamlValue::sequence({number_value(b.x), number_value(b.y), number_value(b.w),
                                               number_value(b.h)}));
    charts.push_back(std::move(element));
  }
  return charts;
}

}  // namespace pptd::convert
