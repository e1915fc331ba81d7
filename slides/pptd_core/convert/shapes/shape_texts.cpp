#include <array>
#include <cmath>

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

// The text of a placeholder placed by its layout, and where it stands among the shapes.
struct BoxlessText {
  std::size_t shape_index;
  std::optional<YamlValue> paint;
  YamlValue text;  // null for a placeholder that shows only its paint
  std::string name;
};

struct ShapeInfo {
  std::string geometry_name = "rect";
  bool text_box_like = false, is_custom = false, has_adjustments = false, has_picture_or_gradient_fill = false,
       has_line = false, has_shadow = false, has_style_paint = false;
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

// One slot per named shape with a box of its own; a shape without text keeps
// an empty slot so the k-th such shape of a name pairs with the k-th element
// of that name. `grown` holds, slot for slot, the box of a shape that grew to
// fit its text. A shape whose box comes from its layout made no element: its
// text, with the shape that paints it, goes to `boxless` and joins the page
// at its place in the document, so a namesake with a box keeps its own text.
NameListTable<std::optional<YamlValue>> collect_shape_texts(const ShapeInput& in, const GroupTransformTable& groups,
                                                            const std::vector<const XmlNode*>& shapes,
                                                            NameListTable<std::optional<Bounds>>& grown,
                                                            std::vector<BoxlessText>& boxless) {
  NameListTable<std::optional<YamlValue>> table;
  GroupLookupCounts counts;
  const richtext::LinkTargets links(in.rels.begin(), in.rels.end());
  const XmlNode* master_text_styles = in.master_tree ? find_descendant(*in.master_tree, "txStyles") : nullptr;
  for (std::size_t index = 0; index < shapes.size(); ++index) {
    const XmlNode* sp = shapes[index];
    auto name = shape_name_of(*sp);
    if (!name) continue;
    const GroupChain& chain = lookup_group_transforms(groups, counts, *name);
    std::optional<Bounds> box = read_xfrm(*sp);
    const bool has_own_box = box.has_value();
    auto skip = [&] {
      if (!has_own_box) return;
      table.append(*name, std::nullopt);
      grown.append(*name, std::nullopt);
    };
    const XmlNode* body = find_descendant(*sp, "txBody");
    if (!body || !has_visible_text(*body)) {
      // Placed by its layout, a placeholder still shows the picture it is filled with.
      if (!has_own_box) {
        if (auto paint = placeholder_paint_shape(in, *sp, *name, chain))
          boxless.push_back({index, std::move(paint), YamlValue::null(), *name});
      }
      skip();
      continue;
    }
    const XmlNode* layout_ph = in.layout_tree ? richtext::find_placeholder_shape(*sp, *in.layout_tree) : nullptr;
    const XmlNode* master_ph =
        in.master_tree ? richtext::find_placeholder_shape(layout_ph ? *layout_ph : *sp, *in.master_tree) : nullptr;
    std::optional<std::string> placeholder_type;
    for (const XmlNode* owner : {static_cast<const XmlNode*>(sp), layout_ph, master_ph}) {
      const XmlNode* ph = owner ? find_descendant(*owner, "ph") : nullptr;
      if (auto type = ph ? node_attr(*ph, "type") : std::nullopt) {
        placeholder_type = std::string(*type);
        break;
      }
    }
    // A placeholder that names no type is a content placeholder ("obj").
    if (!placeholder_type && find_descendant(*sp, "ph")) placeholder_type = "obj";
    if (!box && layout_ph) box = read_xfrm(*layout_ph);
    if (!box && master_ph) box = read_xfrm(*master_ph);
    if (!box) {
      skip();
      continue;
    }
    double inset[4];
    const char* keys[4] = {"lIns", "tIns", "rIns", "bIns"};
    const double defaults[4] = {91440, 45720, 91440, 45720};
    for (int i = 0; i < 4; ++i) {
      auto v = richtext::body_property(*sp, layout_ph, master_ph, keys[i]);
      auto num = v ? parse_decimal(*v) : std::nullopt;
      inset[i] = std::max(num.value_or(defaults[i]) / kEmuPerPoint, 0.0);
    }
    // A box its writer left without height, which grows to fit its text,
    // would hide the text: it gets the height the text needs.
    std::optional<Bounds> grown_box;
    if (!(box->h > 0) && (auto_fits_shape(sp) || auto_fits_shape(layout_ph) || auto_fits_shape(master_ph))) {
      auto wrap = richtext::body_property(*sp, layout_ph, master_ph, "wrap");
      box->h = auto_fit_height(*body, box->w - inset[0] - inset[2], !wrap || *wrap != "none", inset[1] + inset[3]);
      grown_box = apply_group_chain(*box, chain);
    }
    Bounds b = apply_group_chain(*box, chain);
    std::optional<std::string> background;
    if (const XmlNode* props = find_child(*sp, "spPr")) {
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
    const bool is_placeholder = find_descendant(*sp, "ph") != nullptr;
    std::optional<std::string> default_color;
    if (!is_placeholder && !in.sp_def) {
      auto dk1 = in.colors.find("dk1");
      default_color = dk1 == in.colors.end() ? "#000000" : theme_color_reference(dk1->second, in.colors).value_or(dk1->second);
    }
    // The theme's object defaults are what a newly inserted shape starts with;
    // placeholders take their text from the layout and master instead.
    richtext::TextInheritance inheritance{placeholder_type, layout_ph,
                                          master_ph,        master_text_styles,
                                          is_placeholder ? nullptr : in.sp_def, in.fonts};
    std::vector<const XmlNode*> paragraphs;
    inheritance.presentation_defaults = in.text_defaults;
    paragraphs.reserve(body->children.size());
    for (const XmlNode& child : body->children) paragraphs.push_back(&child);
    richtext::TextElementInput text_input{*name,  text_box,       *sp,           paragraphs,     links,
                                          in.colors, inheritance, is_placeholder, in.slide_number, default_color};
    YamlValue t = richtext::build_text_element(text_input);
    if (background) {
      if (YamlValue* content = t.find("content"); content && content->untagged().is_mapping())
        content->untagged().set("backgroundColor", YamlValue::string(*background));
    }
    if (!has_own_box) {
      boxless.push_back({index, placeholder_paint_shape(in, *sp, *name, chain), std::move(t), *name});
      continue;
    }
    table.append(*name, std::move(t));
    grown.append(*name, grown_box);
  }
  return table;
}

NameListTable<ShapeInfo> collect_shape_infos(const XmlNode& root, const ThemeColors& colors) {
  NameListTable<ShapeInfo> table;
  for (const XmlNode* sp : find_descendants(root, "sp")) {
    auto name = shape_name_of(*sp);
    if (!name || !read_xfrm(*sp)) continue;
    ShapeInfo info;
    const XmlNode* p = find_child(*sp, "spPr");
    const XmlNode* prst = p ? find_child(*p, "prstGeom") : nullptr;
    if (p && find_child(*p, "custGeom")) {
      info.is_custom = true;
      info.geometry_name = "custom";
    } else if (prst) {
      auto v = node_attr(*prst, "prst");
      info.geometry_name = !v ? "rect" : *v == "line" ? "straightConnector1" : std::string(*v);
    }
    const XmlNode* nv = find_descendant(*sp, "cNvSpPr");
    info.text_box_like = (nv && node_attr(*nv, "txBox") == std::optional<std::string_view>("1")) ||
                         info.geometry_name == "rect";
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
      if (const XmlNode* style = find_child(*sp, "style")) {
        const XmlNode* ln = find_child(*p, "ln");
        const bool own_fill = find_child(*p, "noFill") || find_child(*p, "solidFill") || find_child(*p, "gradFill") ||
                              find_child(*p, "blipFill") || find_child(*p, "pattFill") || find_child(*p, "grpFill");
        const bool own_no_line = ln && find_child(*ln, "noFill");
        info.has_style_paint = (!own_fill && paints_from_theme(find_child(*style, "fillRef"))) ||
                               (!own_no_line && paints_from_theme(find_child(*style, "lnRef")));
      }
    }
    table.append(*name, info);
  }
  return table;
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

}  // namespace

void place_shape_texts(std::vector<YamlValue>& elements, const ShapeInput& in, const GroupTransformTable& groups) {
  NameListTable<std::optional<Bounds>> grown;
  const std::vector<const XmlNode*> shapes = find_descendants(in.tree, "sp");
  std::vector<BoxlessText> boxless;
  auto texts = collect_shape_texts(in, groups, shapes, grown, boxless);
  std::vector<YamlValue> out;
  out.reserve(elements.size() + boxless.size());
  // A boxless text (and its paint) carries the mark until the shapes are put in
  // document order, so the passes that pair elements with namesakes pass it by.
  std::size_t next_boxless = 0;
  auto flush_boxless = [&](std::size_t before) {
    for (; next_boxless < boxless.size() && boxless[next_boxless].shape_index < before; ++next_boxless) {
      BoxlessText& b = boxless[next_boxless];
      std::string marked = std::string(kLayoutPlacedMark) + b.name;
      if (b.paint) {
        b.paint->set("elementId", YamlValue::string(marked + "-shape"));
        out.push_back(std::move(*b.paint));
        marked += "-text";
      }
      if (!b.text.is_mapping()) continue;
      b.text.set("elementId", YamlValue::string(marked));
      out.push_back(std::move(b.text));
    }
  };
  auto infos = collect_shape_infos(in.tree, in.colors);
  for (YamlValue& element : elements) {
    YamlValue& e = element.untagged();
    auto id = element_id_of(e);
    // The three tables hold one slot per shape of a name and are taken together,
    // so the k-th element of a name meets the k-th shape's text and properties.
    auto slot = id ? texts.take_next(*id) : std::nullopt;
    auto grown_box = id ? grown.take_next(*id) : std::nullopt;
    auto info = id ? infos.take_next(*id) : std::nullopt;
    if (grown_box && *grown_box) e.set("bounds", bounds_value(**grown_box));
    if (!slot || !*slot) {
      out.push_back(std::move(element));
      continue;
    }
    YamlValue t = std::move(**slot);
    std::optional<YamlValue> rotation, flip;
    if (const YamlValue* r = e.find("rotation")) rotation = *r;
    if (const YamlValue* f = e.find("flip")) flip = *f;
    const YamlValue* type = e.find("elementType");
    bool icon = type && type->untagged().is_string() && type->untagged().as_string() == "icon";
    bool split = icon || (info && (info->is_custom || !info->text_box_like || info->has_adjustments ||
                                   info->has_picture_or_gradient_fill || info->has_line || info->has_shadow ||
                                   info->has_style_paint));
    if (!split) {
      if (t.is_mapping()) {
        if (rotation) t.set("rotation", *rotation);
        if (flip) t.set("flip", *flip);
      }
      // The text's box is the shape's less its insets; a fill painted behind the text
      // alone would leave the insets bare (a small filled box showed no fill at all),
      // so the fill goes on a shape of the whole box under the text.
      if (auto fill = take_background(t)) {
        e.set("elementId", YamlValue::string(*id + "-shape"));
        e.set("elementType", YamlValue::string("shape"));
        e.set("shapeName", YamlValue::string(info ? info->geometry_name : "rect"));
        e.erase("content");
        e.set("fill", yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(*fill)}}));
        t.set("elementId", YamlValue::string(*id + "-text"));
        out.push_back(std::move(element));
      }
      out.push_back(std::move(t));
      continue;
    }
    std::optional<YamlValue> bounds;
    if (const YamlValue* b = e.find("bounds")) bounds = *b;
    e.set("elementId", YamlValue::string(*id + (icon ? "-icon" : "-shape")));
    if (!icon) {
      e.set("elementType", YamlValue::string("shape"));
      e.set("shapeName", YamlValue::string(info ? info->geometry_name : "rect"));
      e.erase("content");
      e.erase("fill");
    }
    if (t.is_mapping()) {
      t.set("elementId", YamlValue::string(*id + "-text"));
      // The text keeps its box within the shape's insets, turned and mirrored with the shape.
      if (bounds) place_inset_box(t, *bounds, rotation, flip);
      if (rotation) t.set("rotation", *rotation);
      // The shape's flips go with its text, which the renderer keeps readable: a box
      // turned half round and flipped upright is a mirror, its text upright.
      if (flip) t.set("flip", *flip);
      // The text keeps its body's own anchoring: a body that names none is
      // top and left, as it is in the shape's own box.
      if (YamlValue* content = t.find("content"); content && content->untagged().is_mapping())
        content->untagged().erase("backgroundColor");
    }
    out.push_back(std::move(element));
    out.push_back(std::move(t));
  }
  // Texts no element took are appended in document order, with those of
  // placeholders that take their box from the layout.
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const XmlNode* sp = shapes[i];
    auto name = shape_name_of(*sp);
    if (!name) continue;
    if (!read_xfrm(*sp)) {
      flush_boxless(i + 1);
      continue;
    }
    grown.take_next(*name);
    if (auto slot = texts.take_next(*name); slot && *slot) out.push_back(std::move(**slot));
  }
  elements = std::move(out);
}

}  // namespace pptd::convert
