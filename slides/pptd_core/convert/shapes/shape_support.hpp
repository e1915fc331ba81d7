#pragma once
// Tables and small operations the shape, picture and order passes share:
// per-name entry lists taken in occurrence order, group transforms, bounds.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Entries recorded per shape name in document order; the k-th caller asking
// for a name gets the k-th entry, and nothing once they are used up.
template <typename T>
class NameListTable {
 public:
  void append(const std::string& name, T entry) { lists_[name].entries.push_back(std::move(entry)); }
  std::optional<T> take_next(const std::string& name) {
    auto it = lists_.find(name);
    if (it == lists_.end() || it->second.taken >= it->second.entries.size()) return std::nullopt;
    return std::move(it->second.entries[it->second.taken++]);  // never given again
  }

 private:
  struct List {
    std::vector<T> entries;
    std::size_t taken = 0;
  };
  std::unordered_map<std::string, List> lists_;
};

struct Bounds {
  double x = 0, y = 0, w = 0, h = 0;
};

struct GroupTransform {
  double off_x = 0, off_y = 0, ch_off_x = 0, ch_off_y = 0, scale_x = 1, scale_y = 1;
  // The group's own turn (degrees, clockwise) and flips, about its centre on the page.
  double rotation = 0;
  bool flip_h = false, flip_v = false;
  double centre_x = 0, centre_y = 0;
};
using GroupChain = std::vector<GroupTransform>;
using GroupTransformTable = std::unordered_map<std::string, std::vector<GroupChain>>;
using GroupLookupCounts = std::unordered_map<std::string, std::size_t>;

std::optional<Bounds> read_xfrm(const XmlNode& element);
GroupTransformTable build_group_transforms(const XmlNode& root);
// Past the recorded elements of a name the last chain keeps being given.
const GroupChain& lookup_group_transforms(const GroupTransformTable& table, GroupLookupCounts& counts,
                                          const std::string& name);
// Mapped out of every group, a turned or flipped group moving the box's centre with it.
Bounds apply_group_chain(Bounds b, const GroupChain& chain);

// An element's own turn and flips with those of the groups around it.
struct Turn {
  double rotation = 0;
  bool flip_h = false, flip_v = false;
};
bool chain_turns(const GroupChain& chain);
Turn compose_group_turns(Turn own, const GroupChain& chain);

// Group fill stacks per name, taken in occurrence order.
NameListTable<std::vector<GroupFill>> group_fill_table(const XmlNode& root, const ThemeColors& colors);
std::optional<std::string> group_fill_color(const std::vector<GroupFill>& stack);

double round1(double v);
YamlValue bounds_value(const Bounds& b);  // rounded to one decimal
std::string_view base_element_name(std::string_view id);
// The id the elements of a placeholder placed by its layout wear while the
// shape passes run. Such a placeholder made no scanned element, so nothing may
// pair its elements with a namesake that has a box of its own: the worn id
// leads with a control character no name in a part can hold, every pass that
// pairs elements with shapes by name passes it by, and the document-order pass
// puts the elements at their shape and gives them back the plain id.
class LayoutPlacedId {
 public:
  explicit LayoutPlacedId(std::string_view shape_name) : worn_(std::string(kLead) + std::string(shape_name)) {}
  // The id worn through the passes, with an element's suffix ("-shape", "-text").
  std::string worn(std::string_view suffix = {}) const { return worn_ + std::string(suffix); }
  // The plain id of one worn through the passes; none for any other id.
  static std::optional<std::string> plain(std::string_view id) {
    if (id.substr(0, kLead.size()) != kLead) return std::nullopt;
    return std::string(id.substr(kLead.size()));
  }

 private:
  static constexpr std::string_view kLead = "\x1F";
  std::string worn_;
};
std::optional<std::string> element_id_of(const YamlValue& element);
std::optional<std::string> shape_name_of(const XmlNode& shape);  // first cNvPr name
std::vector<const XmlNode*> collect_shapes_and_connectors(const XmlNode& node);
std::string escape_markup_text(std::string_view text);
std::optional<std::string> join_font_families(const std::optional<std::string>& latin,
                                              const std::optional<std::string>& east_asian);
std::vector<std::string> format_point_list(const std::vector<std::pair<double, double>>& points);
std::optional<std::string> arrow_end_kind(std::string_view type);
std::string dash_style_word(std::string_view val);
bool is_true_flag(std::optional<std::string_view> v);  // "1", "on", "true"

// Element positions by id, in list order, so repeated first-match searches
// over a long list stay linear overall.
class ElementIdIndex {
 public:
  // by_base: index by base name instead of the exact id.
  ElementIdIndex(const std::vector<YamlValue>& elements, bool by_base);
  // Positions whose id (or base name) equals the name, in list order.
  const std::vector<std::size_t>* positions(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> map_;
};

}  // namespace pptd::convert
