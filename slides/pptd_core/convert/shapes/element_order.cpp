#include <unordered_set>

#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"

namespace pptd::convert {

namespace {

void collect_leaves(const XmlNode& node, std::vector<std::string>& out) {
  for (const XmlNode& child : node.children) {
    std::string_view n = local_name(child.name);
    if (n == "sp" || n == "pic" || n == "cxnSp" || n == "graphicFrame") {
      if (auto name = shape_name_of(child)) out.push_back(*name);
      if (n == "graphicFrame") {
        for (const XmlNode* pic : find_descendants(child, "pic")) {
          if (auto name = shape_name_of(*pic)) out.push_back(*name);
        }
      }
    } else if (n == "grpSp" || n == "AlternateContent" || n == "Choice" || n == "Fallback") {
      collect_leaves(child, out);
    }
  }
}

// Positions per id in list order, each taken once; a cursor skips the taken.
class TakeIndex {
 public:
  TakeIndex(const std::vector<YamlValue>& elements, const std::vector<bool>& taken)
      : index_(elements, false), taken_(taken) {}
  std::optional<std::size_t> first(const std::string& id) {
    const auto* list = index_.positions(id);
    if (!list) return std::nullopt;
    std::size_t& c = cursors_[id];
    while (c < list->size() && taken_[(*list)[c]]) ++c;
    if (c == list->size()) return std::nullopt;
    return (*list)[c];
  }

 private:
  ElementIdIndex index_;
  const std::vector<bool>& taken_;
  std::unordered_map<std::string, std::size_t> cursors_;
};

std::vector<YamlValue> gather(std::vector<YamlValue>& elements, const std::vector<std::size_t>& order,
                              const std::vector<bool>& taken) {
  std::vector<YamlValue> out;
  out.reserve(elements.size());
  for (std::size_t p : order) out.push_back(std::move(elements[p]));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!taken[i]) out.push_back(std::move(elements[i]));
  }
  return out;
}

}  // namespace

std::vector<std::string> collect_leaf_names(const XmlNode& tree) {
  std::vector<std::string> out;
  collect_leaves(tree, out);
  return out;
}

void merge_picture_elements(const XmlNode& tree, std::vector<YamlValue>& elements, std::vector<YamlValue> pictures,
                            const ThemeColors& colors) {
  std::unordered_map<std::string, const XmlNode*> shape_by_name;
  for (const XmlNode* sp : find_descendants(tree, "sp")) {
    if (auto name = shape_name_of(*sp)) shape_by_name.emplace(*name, sp);
  }
  std::unordered_set<std::string> border_names;
  for (YamlValue& picture : pictures) {
    auto id = element_id_of(picture);
    if (!id) continue;
    std::string b = *id + "-border";
    border_names.insert(b);
    auto it = shape_by_name.find(b);
    if (it == shape_by_name.end()) continue;
    if (const XmlNode* props = find_child(*it->second, "spPr")) {
      if (auto border = convert_line_border(props->children, colors)) picture.untagged().set("border", *border);
    }
  }
  if (!border_names.empty()) {
    std::vector<YamlValue> kept;
    kept.reserve(elements.size());
    for (YamlValue& e : elements) {
      auto id = element_id_of(e);
      if (!id || !border_names.count(*id)) kept.push_back(std::move(e));
    }
    elements = std::move(kept);
  }
  for (YamlValue& p : pictures) elements.push_back(std::move(p));
  const XmlNode* sp_tree = find_descendant(tree, "spTree");
  if (!sp_tree) return;
  std::vector<bool> taken(elements.size(), false);
  TakeIndex index(elements, taken);
  std::vector<std::size_t> order;
  for (const XmlNode& child : sp_tree->children) {
    auto name = shape_name_of(child);
    if (!name) continue;
    if (auto p = index.first(*name)) {
      taken[*p] = true;
      order.push_back(*p);
    }
  }
  elements = gather(elements, order, taken);
}

void order_elements_by_document(std::vector<YamlValue>& elements, const XmlNode& tree) {
  const XmlNode* sp_tree = find_descendant(tree, "spTree");
  if (!sp_tree) return;
  std::vector<bool> taken(elements.size(), false);
  TakeIndex index(elements, taken);
  std::vector<std::size_t> order;
  // The element that follows a taken one among those not yet taken.
  std::vector<std::size_t> next(elements.size() + 1);
  for (std::size_t i = 0; i <= elements.size(); ++i) next[i] = i + 1;
  auto alive_after = [&](std::size_t p) {
    std::size_t q = p + 1;
    while (q < elements.size() && taken[q]) q = next[q];
    return q;
  };
  for (const std::string& name : collect_leaf_names(*sp_tree)) {
    auto p = index.first(name);
    if (!p) {
      for (const char* suffix : {"-shape", "-text", "-icon"}) {
        auto q = index.first(name + suffix);
        if (q && (!p || *q < *p)) p = q;
      }
    }
    if (!p) continue;
    taken[*p] = true;
    order.push_back(*p);
    std::size_t q = alive_after(*p);
    next[*p] = q;
    if (q < elements.size() && element_id_of(elements[q]) == name + "-text") {
      taken[q] = true;
      order.push_back(q);
      next[q] = alive_after(q);
    }
  }
  elements = gather(elements, order, taken);
}

void make_element_ids_unique(std::vector<YamlValue>& elements) {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::size_t> next_suffix;
  for (YamlValue& element : elements) {
    YamlValue& e = element.untagged();
    if (!e.is_mapping()) continue;
    auto id = element_id_of(e);
    std::string base = id && !id->empty() ? *id : "element";
    std::string chosen = base;
    if (used.count(base)) {
      // Numbers below the remembered one were all taken already.
      std::size_t& n = next_suffix.try_emplace(base, 2).first->second;
      while (used.count(base + "-" + std::to_string(n))) ++n;
      chosen = base + "-" + std::to_string(n);
    }
    used.insert(chosen);
    e.set("elementId", YamlValue::string(chosen));
  }
}

}  // namespace pptd::convert
