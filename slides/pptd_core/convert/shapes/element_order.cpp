#include <unordered_set>

#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"

namespace pptd::convert {

namespace {

void collect_leaves(const XmlNode& node, std::vector<std::string>& out, bool mark_layout_placed = false) {
  for (const XmlNode& child : node.children) {
    std::string_view n = local_name(child.name);
    if (n == "sp" || n == "pic" || n == "cxnSp" || n == "graphicFrame") {
      if (auto name = shape_name_of(child)) {
        if (mark_layout_placed && n == "sp" && !read_xfrm(child)) name = LayoutPlacedId(*name).worn();
        out.push_back(*name);
      }
      if (n == "graphicFrame") {
        for (const XmlNode* pic : find_descendants(child, "pic")) {
          if (auto name = shape_name_of(*pic)) out.push_back(*name);
        }
      }
    } else if (n == "grpSp" || n == "AlternateContent" || n == "Choice" || n == "Fallback") {
      collect_leaves(child, out, mark_layout_placed);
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

// Takes, name by name in document order, the elements a shape made: the
// earliest untaken one of the name (a shape split in two comes before a later
// namesake that kept the plain name), and the "-text" right after it.
class RunTaker {
 public:
  explicit RunTaker(const std::vector<YamlValue>& elements)
      : elements_(elements), taken_(elements.size(), false), index_(elements, taken_), next_(elements.size() + 1) {
    for (std::size_t i = 0; i <= elements.size(); ++i) next_[i] = i + 1;
  }

  void take(const std::string& name) {
    auto p = index_.first(name);
    for (const char* suffix : {"-shape", "-text", "-icon"}) {
      auto q = index_.first(name + suffix);
      if (q && (!p || *q < *p)) p = q;
    }
    if (!p) return;
    mark(*p);
    std::size_t q = next_[*p];
    if (q < elements_.size() && element_id_of(elements_[q]) == name + "-text") mark(q);
  }

  const std::vector<std::size_t>& order() const { return order_; }
  const std::vector<bool>& taken() const { return taken_; }

 private:
  void mark(std::size_t p) {
    taken_[p] = true;
    order_.push_back(p);
    std::size_t q = p + 1;
    while (q < elements_.size() && taken_[q]) q = next_[q];
    next_[p] = q;
  }

  const std::vector<YamlValue>& elements_;
  std::vector<bool> taken_;
  TakeIndex index_;
  // The element that follows a taken one among those not yet taken.
  std::vector<std::size_t> next_;
  std::vector<std::size_t> order_;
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
  RunTaker runs(elements);
  for (const XmlNode& child : sp_tree->children) {
    if (auto name = shape_name_of(child)) runs.take(*name);
  }
  elements = gather(elements, runs.order(), runs.taken());
}

void order_elements_by_document(std::vector<YamlValue>& elements, const XmlNode& tree) {
  const XmlNode* sp_tree = find_descendant(tree, "spTree");
  if (!sp_tree) return;
  RunTaker runs(elements);
  for (const std::string& name : collect_leaf_names(*sp_tree)) runs.take(name);
  elements = gather(elements, runs.order(), runs.taken());
}

void order_marked_elements_by_document(std::vector<YamlValue>& elements, const XmlNode& tree) {
  if (const XmlNode* sp_tree = find_descendant(tree, "spTree")) {
    std::vector<std::string> leaves;
    collect_leaves(*sp_tree, leaves, true);
    RunTaker runs(elements);
    for (const std::string& name : leaves) runs.take(name);
    elements = gather(elements, runs.order(), runs.taken());
  }
  for (YamlValue& element : elements) {
    auto id = element_id_of(element);
    if (auto plain = id ? LayoutPlacedId::plain(*id) : std::nullopt)
      element.untagged().set("elementId", YamlValue::string(*plain));
  }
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
