#include "pptd_core/convert/ole_previews.hpp"

#include <map>
#include <utility>
#include <vector>

#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {

namespace {

// The picture part of each VML shape that holds one, by shape id.
std::map<std::string, std::string, std::less<>> vml_pictures(const std::string& vml_path, const ZipArchive& archive) {
  std::map<std::string, std::string, std::less<>> out;
  auto text = read_zip_part(archive, vml_path);
  if (!text.ok() || !*text) return out;
  auto root = parse_xml_part(**text);
  if (!root) return out;
  auto rels_text = read_zip_part(archive, rels_part_path(vml_path));
  if (!rels_text.ok()) return out;
  const RelationshipMap rels = read_relationships(*rels_text);
  for (const XmlNode* shape : find_descendants(*root, "shape")) {
    auto id = node_attr(*shape, "id");
    const XmlNode* data = find_descendant(*shape, "imagedata");
    auto rel_id = data ? node_attr(*data, "relid") : std::nullopt;
    if (!rel_id) rel_id = data ? node_attr(*data, "id") : std::nullopt;
    if (!id || !rel_id) continue;
    auto it = rels.find(std::string(*rel_id));
    if (it != rels.end()) out.emplace(std::string(*id), "/" + resolve_relationship_target(vml_path, it->second));
  }
  return out;
}

struct Splicer {
  const std::map<std::string, std::string, std::less<>>& pictures;
  const ZipArchive& archive;
  std::uint64_t slide_number = 0;
  RelationshipMap claimed;
  std::vector<std::string> left_out;

  void walk(XmlNode& node) {
    for (XmlNode& c : node.children) {
      if (local_name(c.name) == "graphicFrame") {
        frame(c);
      } else {
        walk(c);
      }
    }
  }

  void frame(XmlNode& frame) {
    XmlNode* ole = nullptr;
    std::vector<XmlNode*> stack{&frame};
    while (!stack.empty() && !ole) {
      XmlNode* n = stack.back();
      stack.pop_back();
      for (XmlNode& c : n->children) {
        if (local_name(c.name) == "oleObj") ole = &c;
        else stack.push_back(&c);
      }
    }
    if (!ole || find_descendant(frame, "pic")) return;
    auto spid = node_attr(*ole, "spid");
    if (!spid) return;
    auto picture = pictures.find(*spid);
    if (picture == pictures.end()) return;
    const XmlNode* xfrm = find_child(frame, "xfrm");
    const XmlNode* off = xfrm ? find_child(*xfrm, "off") : nullptr;
    const XmlNode* ext = xfrm ? find_child(*xfrm, "ext") : nullptr;
    const XmlNode* nv = find_descendant(frame, "cNvPr");
    if (!off || !ext || !nv) return;
    // A preview the page cannot draw would only cover the slide with a placeholder.
    ZipArchive::Read head = archive.read_head(picture->second.substr(1), kMediaSniffBytes, kMaxPictureBytes);
    if (head.status == ZipArchive::Status::Ok) {
      const auto format = image_extension_of(head.bytes);
      if (format == std::optional<std::string>("emf") || format == std::optional<std::string>("wmf")) {
        const std::string name(node_attr(*nv, "name").value_or(""));
        log_warning(kLogTarget, object_preview_left_out(name, slide_number, *format == "emf" ? "EMF" : "WMF"));
        left_out.push_back(name);
        return;
      }
    }
    const std::string p = name_prefix(frame.name), a = name_prefix(off->name);
    std::string r = "r:";
    for (const auto& [key, value] : ole->attributes) {
      if (local_name(key) == "id" && key.find(':') != std::string::npos) r = name_prefix(key);
    }
    const std::string id = "vexaObjectPreview" + std::to_string(claimed.size() + 1);
    claimed[id] = picture->second;
    XmlNode pic = xml_element(
        p + "pic", {},
        {xml_element(p + "nvPicPr", {},
                 {xml_element(p + "cNvPr", {{"id", std::string(node_attr(*nv, "id").value_or("0"))},
                                        {"name", std::string(node_attr(*nv, "name").value_or(""))}}),
                  xml_element(p + "cNvPicPr"), xml_element(p + "nvPr")}),
         xml_element(p + "blipFill", {},
                 {xml_element(a + "blip", {{r + "embed", id}}), xml_element(a + "stretch", {}, {xml_element(a + "fillRect")})}),
         xml_element(p + "spPr", {},
                 {xml_element(a + "xfrm", {}, {*off, *ext}),
                  xml_element(a + "prstGeom", {{"prst", "rect"}}, {xml_element(a + "avLst")})})});
    // The off and ext copied from the frame's xfrm keep their own prefix.
    ole->children.push_back(std::move(pic));
  }
};

}  // namespace

std::optional<PreviewSplice> splice_object_previews(std::string_view slide_text, std::string_view slide_rels_text,
                                                    std::string_view slide_path, const ZipArchive& archive,
                                                    std::uint64_t slide_number) {
  if (slide_text.find("oleObj") == std::string_view::npos || slide_rels_text.empty()) return std::nullopt;
  auto vml = find_relationship_target(slide_rels_text, "/vmlDrawing");
  if (!vml) return std::nullopt;
  const auto pictures = vml_pictures(resolve_relationship_target(slide_path, *vml), archive);
  if (pictures.empty()) return std::nullopt;
  auto tree = parse_xml_part(slide_text);
  if (!tree) return std::nullopt;
  Splicer splicer{pictures, archive, slide_number, {}, {}};
  splicer.walk(*tree);
  if (splicer.claimed.empty() && splicer.left_out.empty()) return std::nullopt;
  std::string text = splicer.claimed.empty() ? std::string(slide_text) : write_xml_element(*tree);
  return PreviewSplice{std::move(text), std::move(splicer.claimed), std::move(splicer.left_out)};
}

}  // namespace pptd::convert
