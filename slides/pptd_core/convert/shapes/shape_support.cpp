#include "pptd_core/convert/shapes/shape_support.hpp"

#include <charconv>
#include <cmath>

#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/richtext/markup_text.hpp"

namespace pptd::convert {

namespace {

constexpr double kEmuPerPoint = 12700;

std::optional<double> attr_number(const XmlNode& node, std::string_view name) {
  auto v = node_attr(node, name);
  if (!v) return std::nullopt;
  return parse_decimal(*v);
}

void walk_groups(const XmlNode& node, GroupChain& stack, GroupTransformTable& table) {
  for (const XmlNode& child : node.children) {
    std::string_view n = local_name(child.name);
    if (n == "sp" || n == "pic" || n == "cxnSp" || n == "graphicFrame") {
      if (auto name = shape_name_of(child)) table[*name].push_back(stack);
    } else if (n == "grpSp") {
      const XmlNode* props = find_child(child, "grpSpPr");
      const XmlNode* xfrm = props ? find_child(*props, "xfrm") : nullptr;
      const XmlNode* off = xfrm ? find_child(*xfrm, "off") : nullptr;
      const XmlNode* ext = xfrm ? find_child(*xfrm, "ext") : nullptr;
      const XmlNode* ch_off = xfrm ? find_child(*xfrm, "chOff") : nullptr;
      const XmlNode* ch_ext = xfrm ? find_child(*xfrm, "chExt") : nullptr;
      if (off && ext && ch_off && ch_ext) {
        auto num = [](const XmlNode& e, std::string_view a) { return attr_number(e, a).value_or(0); };
        GroupTransform t;
        t.off_x = num(*off, "x") / kEmuPerPoint;
        t.off_y = num(*off, "y") / kEmuPerPoint;
        t.ch_off_x = num(*ch_off, "x") / kEmuPerPoint;
        t.ch_off_y = num(*ch_off, "y") / kEmuPerPoint;
        double chx = num(*ch_ext, "cx"), chy = num(*ch_ext, "cy");
        // A group its writer left without a size on an axis (layouts carry
        // such groups) does not squash its members to nothing there.
        double cx = num(*ext, "cx"), cy = num(*ext, "cy");
        t.scale_x = chx == 0 || !(cx > 0) ? 1 : cx / chx;
        t.scale_y = chy == 0 || !(cy > 0) ? 1 : cy / chy;
        if (auto r = attr_number(*xfrm, "rot"); r && std::isfinite(*r)) t.rotation = *r / 60000;
        t.flip_h = is_true_flag(node_attr(*xfrm, "flipH"));
        t.flip_v = is_true_flag(node_attr(*xfrm, "flipV"));
        t.centre_x = t.off_x + cx / kEmuPerPoint / 2;
        t.centre_y = t.off_y + cy / kEmuPerPoint / 2;
        stack.push_back(t);
        walk_groups(child, stack, table);
        stack.pop_back();
      } else {
        walk_groups(child, stack, table);
      }
    } else {
      walk_groups(child, stack, table);
    }
  }
}

void collect_shapes_into(const XmlNode& node, std::vector<const XmlNode*>& out) {
  for (const XmlNode& child : node.children) {
    std::string_view n = local_name(child.name);
    if (n == "sp" || n == "cxnSp") {
      out.push_back(&child);
    } else {
      collect_shapes_into(child, out);
    }
  }
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<Bounds> read_xfrm(const XmlNode& element) {
  const XmlNode* xfrm = find_descendant(element, "xfrm");
  if (!xfrm) return std::nullopt;
  const XmlNode* off = find_child(*xfrm, "off");
  const XmlNode* ext = find_child(*xfrm, "ext");
  if (!off || !ext) return std::nullopt;
  auto x = attr_number(*off, "x"), y = attr_number(*off, "y");
  auto cx = attr_number(*ext, "cx"), cy = attr_number(*ext, "cy");
  if (!x || !y || !cx || !cy) return std::nullopt;
  return Bounds{*x / kEmuPerPoint, *y / kEmuPerPoint, *cx / kEmuPerPoint, *cy / kEmuPerPoint};
}

GroupTransformTable build_group_transforms(const XmlNode& root) {
  GroupTransformTable table;
  const XmlNode* tree = find_descendant(root, "spTree");
  if (!tree) return table;
  GroupChain stack;
  walk_groups(*tree, stack, table);
  return table;
}

const GroupChain& lookup_group_transforms(const GroupTransformTable& table, GroupLookupCounts& counts,
                                          const std::string& name) {
  static const GroupChain kEmpty;
  auto it = table.find(name);
  if (it == table.end() || it->second.empty()) return kEmpty;
  std::size_t k = counts[name]++;
  return it->second[std::min(k, it->second.size() - 1)];
}

Bounds apply_group_chain(Bounds b, const GroupChain& chain) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    b.x = it->off_x + (b.x - it->ch_off_x) * it->scale_x;
    b.y = it->off_y + (b.y - it->ch_off_y) * it->scale_y;
    b.w *= it->scale_x;
    b.h *= it->scale_y;
    if (it->rotation == 0 && !it->flip_h && !it->flip_v) continue;
    // The box keeps its size; its centre is mirrored, then turned, about the group's.
    double x = b.x + b.w / 2 - it->centre_x, y = b.y + b.h / 2 - it->centre_y;
    if (it->flip_h) x = -x;
    if (it->flip_v) y = -y;
    const double a = it->rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
    b.x = it->centre_x + x * c - y * s - b.w / 2;
    b.y = it->centre_y + x * s + y * c - b.h / 2;
  }
  return b;
}

bool chain_turns(const GroupChain& chain) {
  for (const GroupTransform& t : chain) {
    if (t.rotation != 0 || t.flip_h || t.flip_v) return true;
  }
  return false;
}

Turn compose_group_turns(Turn own, const GroupChain& chain) {
  // A group's mirror turns what it holds the other way: F R(a) = R(-a) F for one flip.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const bool mirrors = it->flip_h != it->flip_v;
    own.rotation = it->rotation + (mirrors ? -own.rotation : own.rotation);
    own.flip_h = own.flip_h != it->flip_h;
    own.flip_v = own.flip_v != it->flip_v;
  }
  own.rotation = std::fmod(own.rotation, 360);
  if (own.rotation < 0) own.rotation += 360;
  if (std::fabs(own.rotation) < 1e-9 || std::fabs(own.rotation - 360) < 1e-9) own.rotation = 0;
  return own;
}

NameListTable<std::vector<GroupFill>> group_fill_table(const XmlNode& root, const ThemeColors& colors) {
  NameListTable<std::vector<GroupFill>> table;
  for (auto& [name, stacks] : collect_group_fills(root, colors)) {
    for (auto& s : stacks) table.append(name, s);
  }
  return table;
}

std::optional<std::string> group_fill_color(const std::vector<GroupFill>& stack) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (it->kind == GroupFill::Kind::Unset) continue;
    if (it->kind == GroupFill::Kind::NoFill) return std::nullopt;
    return it->color;
  }
  return std::nullopt;
}

double round1(double v) { return round_to(v, 1); }

YamlValue bounds_value(const Bounds& b) {
  return YamlValue::sequence({number_value(round1(b.x)), number_value(round1(b.y)), number_value(round1(b.w)),
                              number_value(round1(b.h))});
}

std::string_view base_element_name(std::string_view id) {
  if (id.size() >= 6 && ends_with(id, "-shape")) return id.substr(0, id.size() - 6);
  if (id.size() >= 5 && (ends_with(id, "-text") || ends_with(id, "-icon"))) return id.substr(0, id.size() - 5);
  return id;
}

std::optional<std::string> element_id_of(const YamlValue& element) {
  const YamlValue& m = element.untagged();
  if (!m.is_mapping()) return std::nullopt;
  const YamlValue* id = m.find("elementId");
  if (!id || !id->untagged().is_string()) return std::nullopt;
  return id->untagged().as_string();
}

std::optional<std::string> shape_name_of(const XmlNode& shape) {
  const XmlNode* c = find_descendant(shape, "cNvPr");
  if (!c) return std::nullopt;
  auto n = node_attr(*c, "name");
  if (!n) return std::nullopt;
  return std::string(*n);
}

std::vector<const XmlNode*> collect_shapes_and_connectors(const XmlNode& node) {
  std::vector<const XmlNode*> out;
  collect_shapes_into(node, out);
  return out;
}

std::string escape_markup_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> join_font_families(const std::optional<std::string>& latin,
                                              const std::optional<std::string>& east_asian) {
  if (latin && east_asian) return *latin + ", " + *east_asian;
  if (latin) return latin;
  return east_asian;
}

std::vector<std::string> format_point_list(const std::vector<std::pair<double, double>>& points) {
  std::vector<std::string> out;
  out.reserve(points.size());
  for (auto& [x, y] : points) out.push_back(richtext::css_number(x) + "," + richtext::css_number(y));
  return out;
}

std::optional<std::string> arrow_end_kind(std::string_view type) {
  if (type == "oval" || type == "arrow" || type == "stealth" || type == "diamond") return std::string(type);
  if (type == "triangle") return std::string("arrow");
  return std::nullopt;
}

std::string dash_style_word(std::string_view val) {
  if (val == "solid") return "solid";
  std::string lower(val);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("dot") != std::string::npos ? "dot" : "dash";
}

bool is_true_flag(std::optional<std::string_view> v) { return v && (*v == "1" || *v == "on" || *v == "true"); }

ElementIdIndex::ElementIdIndex(const std::vector<YamlValue>& elements, bool by_base) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto id = element_id_of(elements[i]);
    if (!id) continue;
    map_[std::string(by_base ? base_element_name(*id) : std::string_view(*id))].push_back(i);
  }
}

const std::vector<std::size_t>* ElementIdIndex::positions(const std::string& name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

}  // namespace pptd::convert
