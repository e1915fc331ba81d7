#include <array>
#include <cmath>
#include <map>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/richtext/placeholders.hpp"
#include "pptd_core/convert/richtext/text_element.hpp"
#include "pptd_core/convert/shadows.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"

namespace pptd::convert {

namespace {

constexpr double kEmuPerPoint = 12700;

struct ShapeInfo {
  std::string geometry_name = "rect";
  bool text_box_like = false, is_custom = false, has_adjustments = false, has_picture_or_gradient_fill = false,
       has_line = false, has_shadow = false, has_style_paint = false;

  // A shape that draws more than a plain text box keeps a shape element, with
  // its text in an element of its own above it.
  bool draws_beyond_its_text() const {
    return is_custom || !text_box_like || has_adjustments || has_picture_or_gradient_fill || has_line || has_shadow ||
           has_style_paint;
  }
};

// What a named shape with a box of its own brings to the scanned element of its name.
struct ShapeSlot {
  std::optional<YamlValue> text;  // none for a shape without text
  std::optional<Bounds> grown;    // the box of a shape that grew to fit its text
  ShapeInfo info;
};

// The text of a placeholder placed by its layout, with the shape that paints it.
struct LayoutPlacedText {
  std::optional<YamlValue> paint;
  YamlValue text;  // null for a placeholder that shows only its paint
};

// The texts of a part's shapes. A shape with a box of its own has one slot
// under its name, kept even when it has no text, so the k-th scanned element of
// a name meets the k-th such shape. A placeholder whose box comes from its
// layout made no element: its text waits, by the shape's index, to join the
// page at its place in the document, so a namesake with a box keeps its own text.
struct ShapeTexts {
  NameListTable<ShapeSlot> slots;
  std::map<std::size_t, LayoutPlacedText> layout_placed;
};

// A style reference of index 1 or more paints the shape from the theme.
bool paints_from_theme(const XmlNode* ref) {
  auto v = ref ? node_attr(*ref, "idx") : std::nullopt;
  if (!v) return false;
  auto n = parse_decimal(*v);
  return n && *n >= 1;
}

bool has_visible_text(const XmlNode& body) {
  for (const XmlNode* t : find_descendants(body, "t")) {
    if (!base::isBlank(t->text)) return true;
  }
  return false;
}

bool auto_fits_shape(const XmlNode* owner) {
  const XmlNode* body = owner ? find_descendant(*owner, "bodyPr") : nullptr;
  return body && find_child(*body, "spAutoFit");
}

std::optional<double> size_attr(const XmlNode* props) {
  auto v = props ? node_attr(*props, "sz") : std::nullopt;
  auto n = v ? parse_decimal(*v) : std::nullopt;
  if (!n || !(*n > 0)) return std::nullopt;
  return *n / 100;
}

// The height a shape that grows to fit its text takes when its writer left it
// at 0: the lines its paragraphs need at their largest size (wrapped at the
// box's width with a rough glyph width, wide for CJK), plus the insets.
double auto_fit_height(const XmlNode& body, double text_width, bool wraps, double vertical_insets) {
  const XmlNode* list = find_child(body, "lstStyle");
  const XmlNode* level1 = list ? find_child(*list, "lvl1pPr") : nullptr;
  const double inherited = size_attr(level1 ? find_child(*level1, "defRPr") : nullptr).value_or(18);
  double height = 0;
  for (const XmlNode* p : find_children(body, "p")) {
    const XmlNode* ppr = find_child(*p, "pPr");
    double size = size_attr(ppr ? find_child(*ppr, "defRPr") : nullptr).value_or(inherited);
    if (auto end = size_attr(find_child(*p, "endParaRPr"))) size = *end;
    double widest = 0, line = 0;
    int lines = 1;
    bool any_run = false;
    for (const XmlNode& c : p->children) {
      std::string_view kind = local_name(c.name);
      if (kind == "br") {
        widest = std::max(widest, line);
        line = 0;
        ++lines;
        continue;
      }
      if (kind != "r" && kind != "fld") continue;
      double run_size = size_attr(find_child(c, "rPr")).value_or(size);
      if (!any_run || run_size > size) size = run_size;
      any_run = true;
      for (const XmlNode* t : find_children(c, "t")) {
        for (char32_t cp : base::decodeUtf8(t->text)) line += run_size * (cp >= 0x2E80 ? 1.0 : 0.55);
      }
    }
    widest = std::max(widest, line);
    if (wraps && text_width > 0) lines = std::max(lines, static_cast<int>(std::ceil(widest / text_width)));
    height += lines * size * 1.2;
  }
  return height + vertical_insets;
}

ShapeInfo shape_info(const XmlNode& sp, const ThemeColors& colors) {
  ShapeInfo info;
  const XmlNode* p = find_child(sp, "spPr");
  const XmlNode* prst = p ? find_child(*p, "prstGeom") : nullptr;
  if (p && find_child(*p, "custGeom")) {
    info.is_custom = true;
    info.geometry_name = "custom";
  } else if (prst) {
    auto v = node_attr(*prst, "prst");
    info.geometry_name = !v ? "rect" : *v == "line" ? "straightConnector1" : std::string(*v);
  }
  const XmlNode* nv = find_descendant(sp, "cNvSpPr");
  info.text_box_like =
      (nv && node_attr(*nv, "txBox") == std::optional<std::string_view>("1")) || info.geometry_name == "rect";
  if (prst) {
    const XmlNode* av = find_child(*prst, "avLst");
    for (const XmlNode& gd : (av ? *av : *prst).children) {
      if (local_name(gd.name) != "gd") continue;
      auto f = node_attr(gd, "fmla");
      if (f && f->substr(0, 4) == "val " && parse_decimal(f->substr(4))) info.has_adjustments = true;
    }
  }
  if (p) {
    info.has_picture_or_gradient_fill = find_child(*p, "gradFill") || find_child(*p, "blipFill");
    info.has_line = convert_line_border(p->children, colors).has_value();
    info.has_shadow = convert_outer_shadow(*p, colors).has_value();
    // A fill or outline that only the shape's style gives is resolved on the shape
    // element later; a text element alone would lose it.
    if (const XmlNode* style = find_child(sp, "style")) {
      const XmlNode* ln = find_child(*p, "ln");
      const bool own_fill = find_child(*p, "noFill") || find_child(*p, "solidFill") || find_child(*p, "gradFill") ||
                            find_child(*p, "blipFill") || find_child(*p, "pattFill") || find_child(*p, "grpFill");
      const bool own_no_line = ln && find_child(*ln, "noFill");
      info.has_style_paint = (!own_fill && paints_from_theme(find_child(*style, "fillRef"))) ||
                             (!own_no_line && paints_from_theme(find_child(*style, "lnRef")));
    }
  }
  return info;
}

// A shape's text element, and the box the shape grew to when it fits its text.
struct ShapeText {
  YamlValue element;
  std::optional<Bounds> grown;
};

// What every shape's text is built with.
struct TextSources {
  const ShapeInput& in;
  const richtext::LinkTargets links;
  const XmlNode* master_text_styles;
};

// The text element of a shape with visible text, in the shape's box less its
// insets; none when neither the shape nor its layout or master gives it a box.
std::optional<ShapeText> build_shape_text(const TextSources& from, const XmlNode& sp, const std::string& name,
                                          const GroupChain& chain, const XmlNode& body) {
  const ShapeInput& in = from.in;
  const XmlNode* layout_ph = in.layout_tree ? richtext::find_placeholder_shape(sp, *in.layout_tree) : nullptr;
  const XmlNode* master_ph =
      in.master_tree ? richtext::find_placeholder_shape(layout_ph ? *layout_ph : sp, *in.master_tree) : nullptr;
  std::optional<std::string> placeholder_type;
  for (const XmlNode* owner : {&sp, layout_ph, master_ph}) {
    const XmlNode* ph = owner ? find_descendant(*owner, "ph") : nullptr;
    if (auto type = ph ? node_attr(*ph, "type") : std::nullopt) {
      placeholder_type = std::string(*type);
      break;
    }
  }
  // A placeholder that names no type is a content placeholder ("obj").
  if (!placeholder_type && find_descendant(sp, "ph")) placeholder_type = "obj";
  std::optional<Bounds> box = read_xfrm(sp);
  if (!box && layout_ph) box = read_xfrm(*layout_ph);
  if (!box && master_ph) box = read_xfrm(*master_ph);
  if (!box) return std::nullopt;
  double inset[4];
  const char* keys[4] = {"lIns", "tIns", "rIns", "bIns"};
  const double defaults[4] = {91440, 45720, 91440, 45720};
  for (int i = 0; i < 4; ++i) {
    auto v = richtext::body_property(sp, layout_ph, master_ph, keys[i]);
    auto num = v ? parse_decimal(*v) : std::nullopt;
    inset[i] = std::max(num.value_or(defaults[i]) / kEmuPerPoint, 0.0);
  }
  // A box its writer left without height, which grows to fit its text,
  // would hide the text: it gets the height the text needs.
  std::optional<Bounds> grown_box;
  if (!(box->h > 0) && (auto_fits_shape(&sp) || auto_fits_shape(layout_ph) || auto_fits_shape(master_ph))) {
    auto wrap = richtext::body_property(sp, layout_ph, master_ph, "wrap");
    box->h = auto_fit_height(body, box->w - inset[0] - inset[2], !wrap || *wrap != "none", inset[1] + inset[3]);
    grown_box = apply_group_chain(*box, chain);
  }
  Bounds b = apply_group_chain(*box, chain);
  std::optional<std::string> background;
  if (const XmlNode* props = find_child(sp, "spPr")) {
    if (auto fill = convert_solid_fill(props->children, in.colors)) {
      const YamlValue* c = fill->untagged().find("color");
      if (c && c->untagged().is_string()) background = c->untagged().as_string();
    }
  }
  double sx = std::min(b.w, inset[0] + inset[2]), sy = std::min(b.h, inset[1] + inset[3]);
  std::array<double, 4> text_box{b.x + std::min(inset[0], sx), b.y + std::min(inset[1], sy),
                                 std::max(b.w - sx, 0.0), std::max(b.h - sy, 0.0)};
  // Insets that leave no room would give the text no extent, which no page
  // may hold; the text then spans the shape on that axis.
  if (round1(text_box[2]) <= 0 && round1(b.w) > 0) {
    text_box[0] = b.x;
    text_box[2] = b.w;
  }
  if (round1(text_box[3]) <= 0 && round1(b.h) > 0) {
    text_box[1] = b.y;
    text_box[3] = b.h;
  }
  const bool is_placeholder = find_descendant(sp, "ph") != nullptr;
  std::optional<std::string> default_color;
  if (!is_placeholder && !in.sp_def) {
    auto dk1 = in.colors.find("dk1");
    default_color = dk1 == in.colors.end() ? "#000000" : theme_color_reference(dk1->second, in.colors).value_or(dk1->second);
  }
  // The theme's object defaults are what a newly inserted shape starts with;
  // placeholders take their text from the layout and master instead.
  richtext::TextInheritance inheritance{placeholder_type, layout_ph,
                                        master_ph,        from.master_text_styles,
                                        is_placeholder ? nullptr : in.sp_def, in.fonts};
  std::vector<const XmlNode*> paragraphs;
  inheritance.presentation_defaults = in.text_defaults;
  paragraphs.reserve(body.children.size());
  for (const XmlNode& child : body.children) paragraphs.push_back(&child);
  richtext::TextElementInput text_input{name,      text_box,    sp,             paragraphs,     from.links,
                                        in.colors, inheritance, is_placeholder, in.slide_number, default_color};
  YamlValue t = richtext::build_text_element(text_input);
  if (background) {
    if (YamlValue* content = t.find("content"); content && content->untagged().is_mapping())
      content->untagged().set("backgroundColor", YamlValue::string(*background));
  }
  return ShapeText{std::move(t), grown_box};
}

ShapeTexts collect_shape_texts(const ShapeInput& in, const GroupTransformTable& groups,
                               const std::vector<const XmlNode*>& shapes) {
  ShapeTexts texts;
  GroupLookupCounts counts;
  const TextSources from{in, richtext::LinkTargets(in.rels.begin(), in.rels.end()),
                         in.master_tree ? find_descendant(*in.master_tree, "txStyles") : nullptr};
  for (std::size_t index = 0; index < shapes.size(); ++index) {
    const XmlNode& sp = *shapes[index];
    auto name = shape_name_of(sp);
    if (!name) continue;
    const GroupChain& chain = lookup_group_transforms(groups, counts, *name);
    const XmlNode* body = find_descendant(sp, "txBody");
    const bool shows_text = body && has_visible_text(*body);
    std::optional<ShapeText> text = shows_text ? build_shape_text(from, sp, *name, chain, *body) : std::nullopt;
    if (read_xfrm(sp)) {
      ShapeSlot slot{std::nullopt, std::nullopt, shape_info(sp, in.colors)};
      if (text) {
        slot.text = std::move(text->element);
        slot.grown = text->grown;
      }
      texts.slots.append(*name, std::move(slot));
    } else if (!shows_text) {
      // Placed by its layout, a placeholder still shows the picture it is filled with.
      if (auto paint = placeholder_paint_shape(in, sp, *name, chain))
        texts.layout_placed.emplace(index, LayoutPlacedText{std::move(paint), YamlValue::null()});
    } else if (text) {
      texts.layout_placed.emplace(
          index, LayoutPlacedText{placeholder_paint_shape(in, sp, *name, chain), std::move(text->element)});
    }
  }
  return texts;
}

// The text element's background colour, taken off it.
std::optional<std::string> take_background(YamlValue& t) {
  if (!t.is_mapping()) return std::nullopt;
  YamlValue* content = t.find("content");
  if (!content || !content->untagged().is_mapping()) return std::nullopt;
  const YamlValue* color = content->untagged().find("backgroundColor");
  if (!color || !color->untagged().is_string()) return std::nullopt;
  std::string fill = color->untagged().as_string();
  content->untagged().erase("backgroundColor");
  return fill;
}

std::optional<std::array<double, 4>> four_numbers(const YamlValue* v) {
  if (!v || !v->untagged().is_sequence() || v->untagged().items().size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const YamlValue& item = v->untagged().items()[i].untagged();
    if (!item.is_number()) return std::nullopt;
    out[i] = item.as_number().as_f64();
  }
  return out;
}

// A split shape's text, built in the shape's box less its insets, stays there; its
// centre turns about the shape's with the shape's flip and rotation, as the text
// itself turns about its own centre.
void place_inset_box(YamlValue& text, const YamlValue& shape_bounds, const std::optional<YamlValue>& rotation,
                     const std::optional<YamlValue>& flip) {
  auto shape = four_numbers(&shape_bounds);
  auto own = four_numbers(text.find("bounds"));
  if (!shape || !own) {
    text.set("bounds", shape_bounds);
    return;
  }
  double dx = (*own)[0] + (*own)[2] / 2 - ((*shape)[0] + (*shape)[2] / 2);
  double dy = (*own)[1] + (*own)[3] / 2 - ((*shape)[1] + (*shape)[3] / 2);
  if (flip && flip->untagged().is_sequence() && flip->untagged().items().size() == 2) {
    const auto& f = flip->untagged().items();
    if (f[0].untagged().is_bool() && f[0].untagged().as_bool()) dx = -dx;
    if (f[1].untagged().is_bool() && f[1].untagged().as_bool()) dy = -dy;
  }
  if (rotation && rotation->untagged().is_number()) {
    const double a = rotation->untagged().as_number().as_f64() * M_PI / 180;
    const double rx = dx * std::cos(a) - dy * std::sin(a), ry = dx * std::sin(a) + dy * std::cos(a);
    dx = rx;
    dy = ry;
  }
  const double cx = (*shape)[0] + (*shape)[2] / 2 + dx, cy = (*shape)[1] + (*shape)[3] / 2 + dy;
  text.set("bounds", bounds_value({cx - (*own)[2] / 2, cy - (*own)[3] / 2, (*own)[2], (*own)[3]}));
}

// The text stands in for the element of a plain text box; a fill goes on a
// shape of the whole box under it.
void replace_with_text(YamlValue& element, const std::string& id, YamlValue text, const ShapeInfo& info,
                       std::vector<YamlValue>& out) {
  YamlValue& e = element.untagged();
  if (text.is_mapping()) {
    if (const YamlValue* r = e.find("rotation")) text.set("rotation", *r);
    if (const YamlValue* f = e.find("flip")) text.set("flip", *f);
  }
  // The text's box is the shape's less its insets; a fill painted behind the text
  // alone would leave the insets bare (a small filled box showed no fill at all),
  // so the fill goes on a shape of the whole box under the text.
  if (auto fill = take_background(text)) {
    e.set("elementId", YamlValue::string(id + "-shape"));
    e.set("elementType", YamlValue::string("shape"));
    e.set("shapeName", YamlValue::string(info.geometry_name));
    e.erase("content");
    e.set("fill", yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*fill)}}));
    text.set("elementId", YamlValue::string(id + "-text"));
    out.push_back(std::move(element));
  }
  out.push_back(std::move(text));
}

// A shape that draws more than its text (or an icon) stays an element of its own,
// "-shape" (or "-icon"), with its text as "-text" above it.
void split_shape_and_text(YamlValue& element, const std::string& id, bool icon, YamlValue text,
                          const ShapeInfo& info, std::vector<YamlValue>& out) {
  YamlValue& e = element.untagged();
  std::optional<YamlValue> rotation, flip, bounds;
  if (const YamlValue* r = e.find("rotation")) rotation = *r;
  if (const YamlValue* f = e.find("flip")) flip = *f;
  if (const YamlValue* b = e.find("bounds")) bounds = *b;
  e.set("elementId", YamlValue::string(id + (icon ? "-icon" : "-shape")));
  if (!icon) {
    e.set("elementType", YamlValue::string("shape"));
    e.set("shapeName", YamlValue::string(info.geometry_name));
    e.erase("content");
    e.erase("fill");
  }
  if (text.is_mapping()) {
    text.set("elementId", YamlValue::string(id + "-text"));
    // The text keeps its box within the shape's insets, turned and mirrored with the shape.
    if (bounds) place_inset_box(text, *bounds, rotation, flip);
    if (rotation) text.set("rotation", *rotation);
    // The shape's flips go with its text, which the renderer keeps readable: a box
    // turned half round and flipped upright is a mirror, its text upright.
    if (flip) text.set("flip", *flip);
    // The text keeps its body's own anchoring: a body that names none is
    // top and left, as it is in the shape's own box.
    if (YamlValue* content = text.find("content"); content && content->untagged().is_mapping())
      content->untagged().erase("backgroundColor");
  }
  out.push_back(std::move(element));
  out.push_back(std::move(text));
}

// A scanned element meets the slot of its shape: the box it grew to, and its text.
void join_slot(YamlValue& element, const std::string& id, ShapeSlot slot, std::vector<YamlValue>& out) {
  YamlValue& e = element.untagged();
  if (slot.grown) e.set("bounds", bounds_value(*slot.grown));
  if (!slot.text) {
    out.push_back(std::move(element));
    return;
  }
  const YamlValue* type = e.find("elementType");
  const bool icon = type && type->untagged().is_string() && type->untagged().as_string() == "icon";
  if (icon || slot.info.draws_beyond_its_text())
    split_shape_and_text(element, id, icon, std::move(*slot.text), slot.info, out);
  else
    replace_with_text(element, id, std::move(*slot.text), slot.info, out);
}

// A layout-placed placeholder's paint and text, under ids the passes that pair
// elements with namesakes pass by until the shapes are put in document order.
void append_layout_placed(const std::string& name, LayoutPlacedText placed, std::vector<YamlValue>& out) {
  const LayoutPlacedId id(name);
  std::string text_id = id.worn();
  if (placed.paint) {
    placed.paint->set("elementId", YamlValue::string(id.worn("-shape")));
    out.push_back(std::move(*placed.paint));
    text_id = id.worn("-text");
  }
  if (!placed.text.is_mapping()) return;
  placed.text.set("elementId", YamlValue::string(text_id));
  out.push_back(std::move(placed.text));
}

}  // namespace

void place_shape_texts(std::vector<YamlValue>& elements, const ShapeInput& in, const GroupTransformTable& groups) {
  const std::vector<const XmlNode*> shapes = find_descendants(in.tree, "sp");
  ShapeTexts texts = collect_shape_texts(in, groups, shapes);
  std::vector<YamlValue> out;
  out.reserve(elements.size() + texts.layout_placed.size());
  for (YamlValue& element : elements) {
    auto id = element_id_of(element);
    std::optional<ShapeSlot> slot = id ? texts.slots.take_next(*id) : std::nullopt;
    if (slot)
      join_slot(element, *id, std::move(*slot), out);
    else
      out.push_back(std::move(element));
  }
  // Texts no element took follow in document order, and those of placeholders
  // placed by their layout at their own shapes.
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    auto name = shape_name_of(*shapes[i]);
    if (!name) continue;
    if (!read_xfrm(*shapes[i])) {
      if (auto placed = texts.layout_placed.find(i); placed != texts.layout_placed.end())
        append_layout_placed(*name, std::move(placed->second), out);
      continue;
    }
    if (auto slot = texts.slots.take_next(*name); slot && slot->text) out.push_back(std::move(*slot->text));
  }
  elements = std::move(out);
}

}  // namespace pptd::convert
