#include "pptd_core/convert/richtext/placeholders.hpp"

#include <vector>

namespace pptd::convert::richtext {
namespace {

const XmlNode* match_last(const std::vector<const XmlNode*>& shapes, std::string_view attr, std::string_view value) {
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
    const XmlNode* ph = find_descendant(**it, "ph");
    if (!ph) continue;
    auto v = node_attr(*ph, attr);
    if (v && *v == value) return *it;
  }
  return nullptr;
}

}  // namespace

const XmlNode* find_placeholder_shape(const XmlNode& shape, const XmlNode& root) {
  const XmlNode* ph = find_descendant(shape, "ph");
  if (!ph) return nullptr;
  auto idx = node_attr(*ph, "idx");
  auto type = node_attr(*ph, "type");
  std::vector<const XmlNode*> shapes = find_descendants(root, "sp");
  if (idx) {
    if (const XmlNode* found = match_last(shapes, "idx", *idx)) return found;
  }
  if (!type) return nullptr;
  if (const XmlNode* found = match_last(shapes, "type", *type)) return found;
  // A master has no centred title or subtitle of its own: those take the
  // title and the body placeholder.
  if (*type == "ctrTitle") return match_last(shapes, "type", "title");
  if (*type == "subTitle") return match_last(shapes, "type", "body");
  return nullptr;
}

std::optional<std::string> body_property(const XmlNode& shape, const XmlNode* layout_placeholder,
                                         const XmlNode* master_placeholder, std::string_view name) {
  for (const XmlNode* owner : {&shape, layout_placeholder, master_placeholder}) {
    if (!owner) continue;
    const XmlNode* body = find_descendant(*owner, "bodyPr");
    if (!body) continue;
    if (auto v = node_attr(*body, name)) return std::string(*v);
  }
  return std::nullopt;
}

}  // namespace pptd::convert::richtext
