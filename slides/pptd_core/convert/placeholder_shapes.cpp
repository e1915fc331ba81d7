#include "pptd_core/convert/placeholder_shapes.hpp"

namespace pptd::convert {

const XmlNode* find_placeholder_shape(const XmlNode& shape, const XmlNode& root) {
  const XmlNode* ph = find_descendant(shape, "ph");
  if (!ph) return nullptr;
  auto idx = node_attr(*ph, "idx");
  auto type = node_attr(*ph, "type");
  std::vector<const XmlNode*> shapes = find_descendants(root, "sp");
  // The last match in document order wins; the index decides before the type.
  for (const char* key : {"idx", "type"}) {
    const auto& want = std::string_view(key) == "idx" ? idx : type;
    if (!want) continue;
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
      const XmlNode* cph = find_descendant(**it, "ph");
      if (cph && node_attr(*cph, key) == want) return *it;
    }
  }
  return nullptr;
}

std::optional<std::string> body_property(const XmlNode& shape, const XmlNode* layout_placeholder,
                                         const XmlNode* master_placeholder, std::string_view name) {
  for (const XmlNode* owner : {&shape, layout_placeholder, master_placeholder}) {
    if (!owner) continue;
    if (const XmlNode* body = find_descendant(*owner, "bodyPr")) {
      if (auto v = node_attr(*body, name)) return std::string(*v);
    }
  }
  return std::nullopt;
}

}  // namespace pptd::convert
