#include "pptd_core/convert/richtext/placeholders.hpp"

#include <vector>

namespace pptd::convert::richtext {
namespace {

// A placeholder that names no type is a content placeholder ("obj"): it holds
// body text, a table, a chart or a picture, never a title, date, footer or
// slide number.
bool is_content_kind(std::string_view type) {
  for (std::string_view k : {"obj", "body", "subTitle", "tbl", "chart", "dgm", "media", "clipArt", "pic"})
    if (type == k) return true;
  return false;
}

// Layouts and masters number their placeholders independently, so an index
// shared with a placeholder of another kind (a layout's caption body and the
// master's date, say) is a coincidence, not a match. A content placeholder
// goes with any other content kind.
bool kinds_agree(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  std::string_view x = a.value_or("obj"), y = b.value_or("obj");
  if (x == "obj" || y == "obj") return is_content_kind(x) && is_content_kind(y);
  return x == y;
}

// By index, the kinds of the two must agree (`of_kind` is the asking one's type).
const XmlNode* match_last(const std::vector<const XmlNode*>& shapes, std::string_view attr, std::string_view value,
                          bool by_index = false, std::optional<std::string_view> of_kind = std::nullopt) {
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
    const XmlNode* ph = find_descendant(**it, "ph");
    if (!ph) continue;
    auto v = node_attr(*ph, attr);
    if (v && *v == value && (!by_index || kinds_agree(of_kind, node_attr(*ph, "type")))) return *it;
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
    if (const XmlNode* found = match_last(shapes, "idx", *idx, true, type)) return found;
  }
  // A master has one body placeholder for all content: a content placeholder
  // of a layout with no index of the master's takes it.
  const bool master = local_name(root.name) == "sldMaster";
  if (!type) return master ? match_last(shapes, "type", "body") : nullptr;
  if (const XmlNode* found = match_last(shapes, "type", *type)) return found;
  if (*type == "obj" && master) return match_last(shapes, "type", "body");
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
