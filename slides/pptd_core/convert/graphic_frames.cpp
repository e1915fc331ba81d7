#include "pptd_core/convert/graphic_frames.hpp"

#include "pptd_core/convert/charts/chart_convert.hpp"
#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/log/log.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/picture_crop.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/shapes/shape_support.hpp"

namespace pptd::convert {

namespace {

// The chart-type elements of a chart part we do not draw, by name, and whether
// a 3-D one is drawn flat.
struct ChartKinds {
  std::string left_out;
  bool flat = false;
};

ChartKinds chart_kinds(const XmlNode& root) {
  ChartKinds out;
  const XmlNode* chart = find_descendant(root, "chart");
  const XmlNode* plot_area = chart ? find_descendant(*chart, "plotArea") : nullptr;
  if (!plot_area) return out;
  for (const XmlNode& c : plot_area->children) {
    const std::string_view n = local_name(c.name);
    if (n.size() < 6 || n.substr(n.size() - 5) != "Chart") continue;
    if (!charts::chart_series_type(n)) {
      if (!out.left_out.empty()) out.left_out += ", ";
      out.left_out += n;
    } else if (n.find("3D") != std::string_view::npos) {
      out.flat = true;
    }
  }
  return out;
}

// What of a chart is not drawn, or not as the deck shows it: one warning each.
void warn_chart_parts_left_out(const XmlNode& root, bool drawn, std::string_view name, std::uint64_t slide_number) {
  const ChartKinds kinds = chart_kinds(root);
  if (!kinds.left_out.empty()) log_warning(kLogTarget, chart_kinds_left_out(name, slide_number, kinds.left_out));
  if (!drawn) {
    if (kinds.left_out.empty()) log_warning(kLogTarget, chart_left_out(name, slide_number));
    return;
  }
  if (kinds.flat) log_warning(kLogTarget, chart_drawn_flat(name, slide_number));
  if (find_child(root, "userShapes")) log_warning(kLogTarget, chart_shapes_left_out(name, slide_number));
}

// The chart area's picture or texture, by the chart part's own relationships.
std::optional<YamlValue> chart_picture_fill(const XmlNode& root, const ZipArchive& archive, const std::string& part,
                                            const ThemeColors& colors, MediaStore& media) {
  const XmlNode* sp_pr = find_child(root, "spPr");
  const XmlNode* blip_fill = sp_pr ? find_child(*sp_pr, "blipFill") : nullptr;
  const XmlNode* blip = blip_fill ? find_descendant(*blip_fill, "blip") : nullptr;
  auto embed = blip ? node_attr(*blip, "embed") : std::nullopt;
  if (!embed) return std::nullopt;
  auto rels_text = read_zip_part(archive, rels_part_path(part));
  if (!rels_text.ok()) return std::nullopt;
  RelationshipMap rels = read_relationships(*rels_text);
  auto it = rels.find(std::string(*embed));
  if (it == rels.end()) return std::nullopt;
  YamlValue out = convert_picture_crop(*blip_fill, *blip, colors);
  out.set("type", YamlValue::string("image"));
  out.set("src", YamlValue::string(media.store(resolve_relationship_target(part, it->second))));
  return out;
}

}  // namespace

base::Result<std::vector<YamlValue>> convert_graphic_frame(const XmlNode& slide_root, const RelationshipMap& rels,
                                                           std::string_view slide_path, const ZipArchive& archive,
                                                           const ThemeColors& colors, const ColorMap& color_map,
                                                           std::uint64_t slide_number, MediaStore* media) {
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
    auto name = shape_name_of(*frame);
    auto chart = charts::convert_chart(*tree, colors);
    warn_chart_parts_left_out(*tree, chart.has_value(), name.value_or(""), slide_number);
    if (!chart || !name) continue;
    auto box = read_xfrm(*frame);
    if (!box) continue;
    Bounds b = apply_group_chain(*box, lookup_group_transforms(groups, counts, *name));
    YamlValue element = chart->is_mapping() ? std::move(*chart) : YamlValue::mapping();
    if (media && !element.find("fill")) {
      if (auto picture = chart_picture_fill(*tree, archive, part, colors, *media)) element.set("fill", std::move(*picture));
    }
    element.set("elementId", YamlValue::string(*name));
    element.set("bounds", YamlValue::sequence({number_value(b.x), number_value(b.y), number_value(b.w),
                                               number_value(b.h)}));
    charts.push_back(std::move(element));
  }
  return charts;
}

}  // namespace pptd::convert
