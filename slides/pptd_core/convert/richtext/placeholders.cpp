#include "pptd_core/convert/richtext/placeholders.hpp"

#include <vector>

namespace pptd::convert::richtext {
namespace {

// Layouts and masters number their placeholders independently, so an index
// shared with a placeholder of another kind (a layout's caption body and the
// master's date, say) is a coincidence, not a match. "obj" and an absent type
// are generic and go with anything.
bool kinds_agree(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  if (!a || !b || *a == "obj" || *b == "obj") return true;
  return *a == *b;
}

const XmlNode* match_last(const std::vector<const XmlNode*>& shapes, std::string_view attr, std::string_view value,
                          std::optional<std::string_view> type = std::nullopt) {
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
    const XmlNode* ph = find_descendant(**it, "ph");
    if (!ph) continue;
    auto v = node_attr(*ph, attr);
    if (v && *v == value && kinds_agree(type, node_attr(*ph, "type"))) return *it;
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
    if (const XmlNode* found = match_last(shapes, "idx", *idx, type)) return found;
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
