#include "pptd_core/convert/diagram_drawings.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {

namespace {

constexpr std::string_view kDiagramUri = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
constexpr std::string_view kDrawingType = "/diagramDrawing";

struct Relationship {
  std::string type, target;
};
using Relationships = std::map<std::string, Relationship, std::less<>>;

Relationships read_typed_relationships(std::string_view text) {
  Relationships out;
  auto root = parse_xml_part(text);
  if (!root) return out;
  for (const XmlNode* r : find_descendants(*root, "Relationship")) {
    auto id = node_attr(*r, "Id");
    auto target = node_attr(*r, "Target");
    if (!id || !target) continue;
    out.emplace(std::string(*id), Relationship{std::string(node_attr(*r, "Type").value_or("")), std::string(*target)});
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

XmlNode* child(XmlNode& node, std::string_view name) {
  for (XmlNode& c : node.children) {
    if (local_name(c.name) == name) return &c;
  }
  return nullptr;
}

XmlNode* descendant(XmlNode& node, std::string_view name) {
  for (XmlNode& c : node.children) {
    if (local_name(c.name) == name) return &c;
    if (XmlNode* below = descendant(c, name)) return below;
  }
  return nullptr;
}

const XmlNode* is_diagram_frame(const XmlNode& node) {
  if (local_name(node.name) != "graphicFrame") return nullptr;
  const XmlNode* data = find_descendant(node, "graphicData");
  if (!data || node_attr(*data, "uri") != std::optional<std::string_view>(kDiagramUri)) return nullptr;
  return find_descendant(*data, "relIds");
}

// The drawing part a frame's diagram keeps: named by its data part, else the
// slide's only drawing when the slide has one diagram.
std::optional<std::string> drawing_part(const XmlNode& rel_ids, const Relationships& rels, std::string_view slide_path,
                                        const ZipArchive& archive, std::size_t frames) {
  if (auto dm = node_attr(rel_ids, "dm")) {
    if (auto it = rels.find(*dm); it != rels.end()) {
      auto data = read_zip_part(archive, resolve_relationship_target(slide_path, it->second.target));
      std::optional<XmlNode> tree = data.ok() && *data ? parse_xml_part(**data) : std::nullopt;
      const XmlNode* ext = tree ? find_descendant(*tree, "dataModelExt") : nullptr;
      if (auto id = ext ? node_attr(*ext, "relId") : std::nullopt) {
        auto drawing = rels.find(*id);
        if (drawing != rels.end() && ends_with(drawing->second.type, kDrawingType)) {
          return resolve_relationship_target(slide_path, drawing->second.target);
        }
      }
    }
  }
  if (frames != 1) return std::nullopt;
  std::optional<std::string> only;
  for (const auto& [id, r] : rels) {
    if (!ends_with(r.type, kDrawingType)) continue;
    if (only) return std::nullopt;
    only = resolve_relationship_target(slide_path, r.target);
  }
  return only;
}

// A run property without a fill of its own takes the colour the shape's style
// gives its text.
void give_text_color(XmlNode& node, const XmlNode& color, const std::string& a) {
  for (XmlNode& c : node.children) give_text_color(c, color, a);
  const std::string_view kind = local_name(node.name);
  if (kind != "r" && kind != "fld") {
    if (kind != "endParaRPr") return;
  }
  XmlNode* props = kind == "endParaRPr" ? &node : child(node, "rPr");
  if (!props) {
    node.children.insert(node.children.begin(), xml_element(a + "rPr"));
    props = &node.children.front();
  }
  for (const XmlNode& c : props->children) {
    const std::string_view n = local_name(c.name);
    if (n == "solidFill" || n == "gradFill" || n == "noFill" || n == "pattFill" || n == "blipFill" || n == "grpFill")
      return;
  }
  auto at = props->children.begin();
  if (at != props->children.end() && local_name(at->name) == "ln") ++at;
  props->children.insert(at, xml_element(a + "solidFill", {}, {color}));
}

// A text box turns with its shape: its own rotation adds to the shape's.
long long rotation_of(const XmlNode* xfrm) {
  auto rot = xfrm ? node_attr(*xfrm, "rot") : std::nullopt;
  auto v = rot ? parse_decimal(*rot) : std::nullopt;
  return v && std::isfinite(*v) && std::fabs(*v) < 1e15 ? static_cast<long long>(*v) : 0;
}

bool same_box(const XmlNode& shape_xfrm, const XmlNode& text_box) {
  auto attrs = [](const XmlNode* x, std::string_view k1, std::string_view k2) {
    return x ? std::make_pair(node_attr(*x, k1), node_attr(*x, k2))
             : std::make_pair(std::optional<std::string_view>(), std::optional<std::string_view>());
  };
  return rotation_of(&text_box) == 0 &&
         attrs(find_child(shape_xfrm, "off"), "x", "y") == attrs(find_child(text_box, "off"), "x", "y") &&
         attrs(find_child(shape_xfrm, "ext"), "cx", "cy") == attrs(find_child(text_box, "ext"), "cx", "cy");
}

// One stored shape as slide shapes: the shape itself and, when its text has a
// box of its own (txXfrm), a text box of that box holding the text.
void place_shape(XmlNode shape, const std::string& name, const std::string& p, std::vector<XmlNode>& out) {
  if (XmlNode* nv = child(shape, "nvSpPr")) {
    if (XmlNode* c = child(*nv, "cNvPr")) c->attributes.set("name", name);
  }
  std::optional<XmlNode> text_box;
  auto tx = shape.children.end();
  for (auto it = shape.children.begin(); it != shape.children.end(); ++it) {
    if (local_name(it->name) == "txXfrm") tx = it;
  }
  if (tx != shape.children.end()) {
    text_box = std::move(*tx);
    shape.children.erase(tx);
  }
  XmlNode* body = child(shape, "txBody");
  if (body) {
    // The style's text colour, which the converter reads from the runs alone.
    const XmlNode* style = find_child(shape, "style");
    const XmlNode* font = style ? find_child(*style, "fontRef") : nullptr;
    if (font && !font->children.empty()) give_text_color(*body, font->children.front(), name_prefix(font->name));
  }
  const XmlNode* props = find_child(shape, "spPr");
  const XmlNode* xfrm = props ? find_child(*props, "xfrm") : nullptr;
  bool shows_text = false;
  if (body) {
    for (const XmlNode* t : find_descendants(*body, "t")) {
      if (t->text.find_first_not_of(" \t\r\n") != std::string::npos) shows_text = true;
    }
  }
  if (!shows_text || !text_box || (xfrm && same_box(*xfrm, *text_box))) {
    out.push_back(std::move(shape));
    return;
  }
  const long long shape_turn = rotation_of(xfrm);
  XmlNode text = std::move(*body);
  shape.children.erase(shape.children.begin() + (body - shape.children.data()));
  const std::string a = name_prefix(text_box->children.empty() ? std::string_view("a:") : text_box->children.front().name.view());
  XmlNode box_xfrm = xml_element(a + "xfrm", {}, std::move(text_box->children));
  constexpr long long kTurn = 21600000;
  const long long turn = ((shape_turn + rotation_of(&*text_box)) % kTurn + kTurn) % kTurn;
  if (turn != 0) box_xfrm.attributes.set("rot", std::to_string(turn));
  XmlNode words = xml_element(
      p + "sp", {},
      {xml_element(p + "nvSpPr", {},
               {xml_element(p + "cNvPr", {{"id", "0"}, {"name", name + " text"}}), xml_element(p + "cNvSpPr", {{"txBox", "1"}}),
                xml_element(p + "nvPr")}),
       xml_element(p + "spPr", {},
               {std::move(box_xfrm), xml_element(a + "prstGeom", {{"prst", "rect"}}, {xml_element(a + "avLst")}),
                xml_element(a + "noFill"), xml_element(a + "ln", {}, {xml_element(a + "noFill")})}),
       std::move(text)});
  out.push_back(std::move(shape));
  out.push_back(std::move(words));
}

void rename_prefix(XmlNode& node, std::string_view from, std::string_view to) {
  if (node.name.compare(0, from.size(), from) == 0) node.name = std::string(to).append(node.name.substr(from.size()));
  node.names_below = ~std::uint64_t{0};
  for (XmlNode& c : node.children) rename_prefix(c, from, to);
}

// The drawing's picture references under ids the slide does not use.
void claim_relationships(XmlNode& node, const Relationships& drawing_rels, std::string_view drawing_path,
                         const std::string& id_prefix, RelationshipMap& out) {
  std::vector<std::pair<std::string, std::string>> renamed;  // key, new id
  for (const auto& [key, value] : node.attributes) {
    const std::string_view local = local_name(key);
    if (local != "embed" && local != "link" && local != "id") continue;
    if (key.find(':') == std::string_view::npos) continue;
    auto it = drawing_rels.find(value);
    if (it == drawing_rels.end()) continue;
    std::string id = id_prefix + std::string(value);
    out[id] = "/" + resolve_relationship_target(drawing_path, it->second.target);
    renamed.emplace_back(key, std::move(id));
  }
  for (const auto& [key, id] : renamed) node.attributes.set(key, id);
  for (XmlNode& c : node.children) claim_relationships(c, drawing_rels, drawing_path, id_prefix, out);
}

struct Splicer {
  const Relationships& rels;
  std::string_view slide_path;
  const ZipArchive& archive;
  std::uint64_t slide_number = 0;
  std::size_t frames = 0;
  std::size_t drawings = 0;
  RelationshipMap claimed;

  // The group standing for a frame, or none (with the warning) without a drawing.
  std::optional<XmlNode> group_for(const XmlNode& frame, const XmlNode& rel_ids) {
    const XmlNode* nv = find_descendant(frame, "cNvPr");
    const std::string name(nv ? node_attr(*nv, "name").value_or("") : "");
    std::optional<XmlNode> tree;
    std::optional<std::string> path = drawing_part(rel_ids, rels, slide_path, archive, frames);
    if (path) {
      auto text = read_zip_part(archive, *path);
      if (text.ok() && *text) tree = parse_xml_part(**text);
    }
    const XmlNode* shapes = tree ? find_descendant(*tree, "spTree") : nullptr;
    const XmlNode* xfrm = find_child(frame, "xfrm");
    const XmlNode* off = xfrm ? find_child(*xfrm, "off") : nullptr;
    const XmlNode* ext = xfrm ? find_child(*xfrm, "ext") : nullptr;
    if (!shapes || !off || !ext) {
      log_warning(kLogTarget, diagram_without_drawing(name, slide_number));
      return std::nullopt;
    }
    // A drawing saved before it was laid out holds no shape at all.
    const bool empty = std::all_of(shapes->children.begin(), shapes->children.end(), [](const XmlNode& c) {
      const std::string_view kind = local_name(c.name);
      return kind == "nvGrpSpPr" || kind == "grpSpPr" || kind == "extLst";
    });
    if (empty) {
      log_warning(kLogTarget, diagram_drawing_empty(name, slide_number));
      return std::nullopt;
    }
    const std::string p = name_prefix(frame.name);
    const std::string a = name_prefix(off->name);
    XmlNode root = std::move(*tree);
    XmlNode* spTree = descendant(root, "spTree");
    // The drawing's own shape elements under the slide's prefix; without a prefix
    // of their own the local names already match.
    if (const std::string own = name_prefix(spTree->name); !own.empty()) rename_prefix(*spTree, own, p);
    Relationships drawing_rels;
    if (auto r = read_zip_part(archive, rels_part_path(*path)); r.ok() && *r) drawing_rels = read_typed_relationships(**r);
    claim_relationships(*spTree, drawing_rels, *path, "vexaDiagram" + std::to_string(++drawings) + "_", claimed);

    std::vector<std::pair<std::string, std::string>> declarations;
    for (const auto& [key, value] : root.attributes) {
      if (key.compare(0, 6, "xmlns:") == 0 && value != "http://schemas.microsoft.com/office/drawing/2008/diagram")
        declarations.emplace_back(key, value);
    }
    XmlNode group = xml_element(p + "grpSp", std::move(declarations));
    group.children.push_back(xml_element(
        p + "nvGrpSpPr", {},
        {xml_element(p + "cNvPr", {{"id", std::string(node_attr(*nv, "id").value_or("0"))}, {"name", name}}),
         xml_element(p + "cNvGrpSpPr"), xml_element(p + "nvPr")}));
    XmlNode child_off = xml_element(a + "chOff", {{"x", "0"}, {"y", "0"}});
    XmlNode child_ext = xml_element(a + "chExt", {{"cx", std::string(node_attr(*ext, "cx").value_or("0"))},
                                              {"cy", std::string(node_attr(*ext, "cy").value_or("0"))}});
    group.children.push_back(
        xml_element(p + "grpSpPr", {}, {xml_element(a + "xfrm", {}, {*off, *ext, std::move(child_off), std::move(child_ext)})}));
    std::size_t k = 0;
    for (XmlNode& shape : spTree->children) {
      const std::string_view kind = local_name(shape.name);
      if (kind == "nvGrpSpPr" || kind == "grpSpPr") continue;
      if (kind == "sp") {
        place_shape(std::move(shape), name + " " + std::to_string(++k), p, group.children);
      } else {
        group.children.push_back(std::move(shape));
      }
    }
    return group;
  }

  void walk(XmlNode& node) {
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      XmlNode& c = node.children[i];
      if (const XmlNode* rel_ids = is_diagram_frame(c)) {
        if (auto group = group_for(c, *rel_ids)) node.children[i] = std::move(*group);
        continue;
      }
      walk(c);
    }
  }
};

void count_frames(const XmlNode& node, std::size_t& n) {
  for (const XmlNode& c : node.children) {
    if (is_diagram_frame(c)) ++n;
    else count_frames(c, n);
  }
}

}  // namespace

std::optional<DiagramSplice> splice_diagram_drawings(std::string_view slide_text, std::string_view slide_rels_text,
                                                     std::string_view slide_path, const ZipArchive& archive,
                                                     std::uint64_t slide_number) {
  if (slide_text.find(kDiagramUri) == std::string_view::npos) return std::nullopt;
  auto tree = parse_xml_part(slide_text);
  if (!tree) return std::nullopt;
  const Relationships rels = read_typed_relationships(slide_rels_text);
  Splicer splicer{rels, slide_path, archive, slide_number};
  count_frames(*tree, splicer.frames);
  if (splicer.frames == 0) return std::nullopt;
  splicer.walk(*tree);
  return DiagramSplice{write_xml_element(*tree), std::move(splicer.claimed)};
}

}  // namespace pptd::convert
