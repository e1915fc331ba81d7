#include "pptd_core/convert/left_out_objects.hpp"

#include <set>
#include <string>

#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/shapes/shape_support.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {

namespace {

constexpr std::string_view kOleUri = "http://schemas.openxmlformats.org/presentationml/2006/ole";

struct Walk {
  const RelationshipMap& rels;
  std::string_view slide_path;
  const ZipArchive& archive;
  std::uint64_t slide_number;
  std::set<std::string> warned;  // a choice and its fallback name one object
  std::set<std::string> objects_warned;  // embedded objects whose preview was already warned of

  // "EMF" or "WMF" when the picture's bytes are one of them.
  std::optional<std::string_view> vector_format(const XmlNode& pic) const {
    const XmlNode* blip = find_descendant(pic, "blip");
    auto embed = blip ? node_attr(*blip, "embed") : std::nullopt;
    if (!embed) return std::nullopt;
    auto rel = rels.find(std::string(*embed));
    if (rel == rels.end()) return std::nullopt;
    ZipArchive::Read head =
        archive.read_head(resolve_relationship_target(slide_path, rel->second), kMediaSniffBytes, kMaxPictureBytes);
    if (head.status != ZipArchive::Status::Ok) return std::nullopt;
    auto ext = image_extension_of(head.bytes);
    if (ext == std::optional<std::string>("emf")) return "EMF";
    if (ext == std::optional<std::string>("wmf")) return "WMF";
    return std::nullopt;
  }

  void warn(std::string message) {
    if (warned.insert(message).second) log_warning(kLogTarget, message);
  }

  void picture(const XmlNode& pic, bool preview, std::string_view name) {
    auto format = vector_format(pic);
    if (!format) return;
    warn(preview ? object_preview_not_drawn(name, slide_number, *format) : picture_not_drawn(name, slide_number, *format));
  }

  void walk(const XmlNode& node) {
    for (const XmlNode& child : node.children) {
      const std::string_view n = local_name(child.name);
      if (n == "pic") {
        picture(child, false, shape_name_of(child).value_or(""));
      } else if (n == "grpSp" || n == "AlternateContent" || n == "Choice" || n == "Fallback") {
        walk(child);
      } else if (n == "graphicFrame") {
        const XmlNode* data = find_descendant(child, "graphicData");
        const bool ole = (data && node_attr(*data, "uri") == std::optional<std::string_view>(kOleUri)) ||
                         find_descendant(child, "oleObj");
        if (!ole) continue;
        const std::string name = shape_name_of(child).value_or("");
        if (const XmlNode* pic = find_descendant(child, "pic")) {
          picture(*pic, true, name);
        } else if (!objects_warned.count(name)) {
          warn(object_without_preview(name, slide_number));
        }
      }
    }
  }
};

}  // namespace

void warn_left_out_objects(const XmlNode& slide_root, const RelationshipMap& rels, std::string_view slide_path,
                           const ZipArchive& archive, std::uint64_t slide_number,
                           const std::vector<std::string>& already_warned) {
  Walk walk{rels, slide_path, archive, slide_number, {}, {already_warned.begin(), already_warned.end()}};
  if (const XmlNode* tree = find_descendant(slide_root, "spTree")) walk.walk(*tree);
}

}  // namespace pptd::convert
