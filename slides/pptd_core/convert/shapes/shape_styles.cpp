#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "base/unicode_text.hpp"

#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/picture_crop.hpp"
#include "pptd_core/convert/richtext/placeholders.hpp"
#include "pptd_core/convert/shadows.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"

namespace pptd::convert {

namespace {

const YamlValue* text_key(const YamlValue& m, std::string_view key) {
  const YamlValue* v = m.untagged().is_mapping() ? m.untagged().find(key) : nullptr;
  return v && v->untagged().is_string() ? &v->untagged() : nullptr;
}

// Pairs each shape of a name with the elements made from it. Shapes ask in
// document order, as the scan made their elements, so the k-th shape of a name
// takes the k-th run of that name's elements: one element with the name as its
// id, or a "-shape" or "-icon" element with the "-text" right after it. Every
// shape of a name with a box of its own must ask, or a later namesake would
// take its elements; one without made no element and must not.
class ElementClaimer {
 public:
  ElementClaimer(const std::vector<YamlValue>& elements, std::function<bool(std::size_t)> eligible)
      : elements_(elements), base_(elements, true), used_(elements.size(), false), eligible_(std::move(eligible)) {}

  // The first eligible element of the shape's run, else its first element with
  // `eligible` set false; none when the name has no run left.
  std::optional<std::size_t> claim(const std::string& name, bool* eligible = nullptr) {
    if (eligible) *eligible = false;
    const auto* list = base_.positions(name);
    if (!list) return std::nullopt;
    std::size_t& c = cursors_[name];
    while (c < list->size() && used_[(*list)[c]]) ++c;
    if (c == list->size()) return std::nullopt;
    std::size_t run[2] = {(*list)[c], 0};
    std::size_t count = 1;
    used_[run[0]] = true;
    auto id = element_id_of(elements_[run[0]]);
    if (id && (*id == name + "-shape" || *id == name + "-icon") && c + 1 < list->size() &&
        (*list)[c + 1] == run[0] + 1 && !used_[run[0] + 1] && element_id_of(elements_[run[0] + 1]) == name + "-text") {
      run[count++] = run[0] + 1;
      used_[run[0] + 1] = true;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (!eligible_(run[k])) continue;
      if (eligible) *eligible = true;
      return run[k];
    }
    return run[0];
  }

 private:
  const std::vector<YamlValue>& elements_;
  ElementIdIndex base_;
  std::unordered_map<std::string, std::size_t> cursors_;
  std::vector<bool> used_;
  std::function<bool(std::size_t)> eligible_;
};

std::optional<unsigned long long> read_style_index(const XmlNode& ref) {
  auto v = node_attr(ref, "idx");
  if (!v) return std::nullopt;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return std::nullopt;
  unsigned long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

YamlValue solid(const std::string& color) {
  return yaml_mapping_of({{"type", YamlValue::string("solid")}, {"color", YamlValue::string(color)}});
}

std::optional<double> gradient_alpha(const XmlNode& grad) {
  const XmlNode* list = find_child(grad, "gsLst");
  const XmlNode& holder = list ? *list : grad;
  std::optional<double> first;
  bool any = false;
  for (const XmlNode& gs : holder.children) {
    if (local_name(gs.name) != "gs") continue;
    any = true;
    auto a = read_alpha(gs);
    if (!a) return std::nullopt;
    if (!first) {
      if (*a >= 1) return std::nullopt;
      first = a;
    } else if (std::abs(*a - *first) > 0.00001) {
      return std::nullopt;
    }
  }
  return any ? first : std::nullopt;
}

}  // namespace

std::optional<std::string> strip_matching_alpha(std::string_view c, double o) {
  if (c.size() != 9 || c[0] != '#') return std::nullopt;
  for (char ch : c.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  int a = std::stoi(std::string(c.substr(7, 2)), nullptr, 16);
  if (std::abs(a / 255.0 - o) > 1.0 / 255.0) return std::nullopt;
  return std::string(c.substr(0, 7));
}

void fold_alpha_into_opacity(YamlValue& element, double o, const ThemeColors& colors) {
  YamlValue& e = element.untagged();
  if (!e.is_mapping()) return;
  auto written = [&](const std::string& c) { return theme_color_reference(c, colors).value_or(c); };
  auto fold = [&](YamlValue& holder) {
    const YamlValue* c = text_key(holder, "color");
    if (!c || c->as_string().empty()) return;
    if (auto s = strip_matching_alpha(c->as_string(), o)) holder.untagged().set("color", YamlValue::string(written(*s)));
  };
  if (YamlValue* fill = e.find("fill"); fill && fill->untagged().is_mapping()) {
    const YamlValue* type = text_key(*fill, "type");
    if (type && type->as_string() == "gradient") {
      YamlValue* stops = fill->untagged().find("stops");
      if (stops && stops->untagged().is_sequence() && !stops->untagged().items().empty()) {
        bool all = true;
        for (const YamlValue& s : stops->untagged().items()) {
          const YamlValue* c = text_key(s, "color");
          if (!c || !strip_matching_alpha(c->as_string(), o)) all = false;
        }
        if (all) {
          for (YamlValue& s : stops->untagged().items()) fold(s);
        }
      }
    } else if (type && type->as_string() == "solid") {
      fold(*fill);
    }
  }
  if (YamlValue* border = e.find("border"); border && border->untagged().is_mapping()) fold(*border);
}

void apply_fill_alpha(const XmlNode& root, std::vector<YamlValue>& elements, const ThemeColors& colors) {
  ElementClaimer claimer(elements, [&](std::size_t p) { return elements[p].untagged().find("fill") != nullptr; });
  for (const XmlNode* sp : find_descendants(root, "sp")) {
    auto name = shape_name_of(*sp);
    if (!name || !read_xfrm(*sp)) continue;
    bool filled = false;
    auto p = claimer.claim(*name, &filled);
    const XmlNode* props = find_child(*sp, "spPr");
    const XmlNode* fill = props ? find_child(*props, "solidFill") : nullptr;
    const XmlNode* color = fill ? find_child(*fill, "srgbClr") : nullptr;
    if (fill && !color) color = find_child(*fill, "schemeClr");
    if (fill && !color) color = find_child(*fill, "prstClr");
    if (!color || !find_child(*color, "alpha")) continue;
    auto c = resolve_color_below(*props, colors);
    if (!c || !p || !filled) continue;
    YamlValue* f = elements[*p].untagged().find("fill");
    if (f && f->untagged().is_mapping()) f->untagged().set("color", YamlValue::string(*c));
  }
}

namespace {

// The border of a shape or connector: its own outline, else the style's line reference.
void apply_style_border(const ShapeInput& in, const XmlNode& s, const XmlNode* lr, YamlValue& e) {
  const XmlNode* ln = find_child(s, "ln");
  // An outline that only sets its ends or width (as arrow connectors do) still takes
  // its colour from the style's line reference; only an explicit no-fill removes it.
  const bool ln_without_paint = ln && !find_child(*ln, "noFill") && !resolve_color_below(*ln, in.colors);
  if (auto b = convert_line_border(s.children, in.colors)) {
    e.set("border", std::move(*b));
  } else if (ln && !ln_without_paint) {
    e.erase("border");
  } else {
    auto idx = lr ? read_style_index(*lr) : std::nullopt;
    const auto& styles = in.formats.line_styles;
    if (idx && *idx >= 1 && *idx <= styles.size() && styles[*idx - 1]) {
      const ThemeLineStyle& ls = *styles[*idx - 1];
      auto color = ls.color && *ls.color != "$phClr" ? ls.color : resolve_color_below(*lr, in.colors);
      if (color) {
        YamlValue border = YamlValue::mapping();
        // The shape's own dash, like its own width, wins over the style's.
        const XmlNode* own_dash = ln ? find_child(*ln, "prstDash") : nullptr;
        border.set("style", YamlValue::string(own_dash ? dash_style(node_attr(*own_dash, "val")) : ls.dash));
        double width = ls.width;
        if (auto w = ln ? node_attr(*ln, "w") : std::nullopt) {
          if (auto v = parse_decimal(*w)) width = *v / 12700.0;
        }
        border.set("width", number_value(width));
        border.set("color", YamlValue::string(*color));
        e.set("border", std::move(border));
      } else {
        e.erase("border");
      }
    } else {
      e.erase("border");
    }
  }
}

}  // namespace

namespace {

// A gradient or pattern of the theme's fill styles, in the reference's colour.
std::optional<YamlValue> theme_style_fill(const ShapeInput& in, const XmlNode& fill_ref, std::size_t idx) {
  const auto& nodes = in.formats.fill_style_nodes;
  if (idx < 1 || idx > nodes.size()) return std::nullopt;
  const std::string_view kind = local_name(nodes[idx - 1].name);
  if (kind != "gradFill" && kind != "pattFill") return std::nullopt;
  XmlNode holder;
  holder.name = "spPr";
  holder.children.push_back(nodes[idx - 1]);
  for (const XmlNode& c : fill_ref.children) {
    if (resolve_color_element(c, in.colors)) {
      put_placeholder_color(holder, c);
      break;
    }
  }
  return kind == "gradFill" ? convert_gradient_fill(holder, in.colors) : convert_pattern_fill(holder, in.colors);
}

// The fill a shape's properties and style give it: its own fill, else the
// style's fill reference; none for an explicit no-fill.
std::optional<YamlValue> shape_fill(const ShapeInput& in, const XmlNode& props, const XmlNode* fr,
                                    const std::optional<std::string>& group_color) {
  const XmlNode* s = &props;
  std::optional<YamlValue> f;
  if (const XmlNode* blip_fill = find_child(*s, "blipFill")) {
    const XmlNode* blip = find_descendant(*blip_fill, "blip");
    auto embed = blip ? node_attr(*blip, "embed") : std::nullopt;
    auto target = embed ? in.rels.find(std::string(*embed)) : in.rels.end();
    if (embed && target != in.rels.end()) {
      std::string part = resolve_relationship_target(in.part_path, target->second);
      YamlValue m = convert_picture_crop(*blip_fill, *blip, in.colors);
      m.untagged().set("type", YamlValue::string("image"));
      m.untagged().set("src", YamlValue::string(in.media.store(part)));
      f = std::move(m);
    }
  } else if (find_child(*s, "grpFill")) {
    if (group_color) f = solid(*group_color);
  } else if (auto sf = convert_solid_fill(s->children, in.colors)) {
    f = std::move(sf);
  } else if (auto gf = convert_gradient_fill(*s, in.colors)) {
    f = std::move(gf);
  } else if (auto pf = convert_pattern_fill(*s, in.colors)) {
    f = std::move(pf);
  } else if (find_child(*s, "noFill")) {
    // An explicit "no fill" overrides the style's fill reference.
  } else if (fr && read_style_index(*fr) == 0u) {
    // Style index 0 is no fill at all.
  } else if (fr) {
    auto c = resolve_color_below(*fr, in.colors);
    auto idx = read_style_index(*fr);
    const auto& styles = in.formats.fill_styles;
    if (idx && *idx >= 1 && *idx <= styles.size() && styles[*idx - 1] && *styles[*idx - 1] != "$phClr") {
      f = solid(*styles[*idx - 1]);
    } else if (auto themed = idx ? theme_style_fill(in, *fr, *idx) : std::nullopt) {
      f = std::move(themed);
    } else if (c) {
      f = solid(*c);
    }
  }
  return f;
}

}  // namespace

void resolve_shape_styles(const ShapeInput& in, std::vector<YamlValue>& elements) {
  auto group_fills = group_fill_table(in.tree, in.colors);
  ElementClaimer claimer(elements, [&](std::size_t p) {
    const YamlValue* t = text_key(elements[p], "elementType");
    return t && (t->as_string() == "shape" || t->as_string() == "line");
  });
  for (const XmlNode* sp : find_descendants(in.tree, "sp")) {
    auto name = shape_name_of(*sp);
    if (!name) continue;
    std::optional<std::string> group_color;
    if (auto stack = group_fills.take_next(*name)) group_color = group_fill_color(*stack);
    if (!read_xfrm(*sp)) continue;
    bool styled = false;
    auto pos = claimer.claim(*name, &styled);
    const XmlNode* s = find_child(*sp, "spPr");
    if (!s) continue;
    const XmlNode* style = find_child(*sp, "style");
    const XmlNode* fr = style ? find_child(*style, "fillRef") : nullptr;
    const XmlNode* lr = style ? find_child(*style, "lnRef") : nullptr;
    if (!pos || !styled) continue;
    YamlValue& e = elements[*pos].untagged();
    bool is_shape = text_key(e, "elementType")->as_string() == "shape";
    if (is_shape) {
      std::optional<YamlValue> f = shape_fill(in, *s, fr, group_color);
      if (f) e.set("fill", std::move(*f));
      else e.erase("fill");
    }
    apply_style_border(in, *s, lr, e);
    if (auto shadow = convert_outer_shadow(*s, in.colors)) e.set("shadow", std::move(*shadow));
    else e.erase("shadow");

    std::optional<double> fill_alpha, line_alpha;
    if (const XmlNode* sf = find_child(*s, "solidFill")) {
      fill_alpha = read_alpha(*sf);
    } else if (const XmlNode* gf = find_child(*s, "gradFill")) {
      fill_alpha = gradient_alpha(*gf);
    }
    if (const XmlNode* ln = find_child(*s, "ln")) {
      if (const XmlNode* lf = find_child(*ln, "solidFill")) line_alpha = read_alpha(*lf);
    }
    bool agree = fill_alpha && line_alpha && std::abs(*fill_alpha - *line_alpha) < 0.00001;
    std::optional<double> opacity;
    if (!is_shape) {
      opacity = agree ? fill_alpha : line_alpha;
    } else if (agree) {
      opacity = fill_alpha;
    }
    if (opacity) {
      e.set("opacity", number_value(*opacity));
      fold_alpha_into_opacity(e, *opacity, in.colors);
    }
  }
  // Connectors take no fill, but a style's line reference colours them as it does a
  // shape's outline; without one the scan's border stands.
  for (const XmlNode* cx : find_descendants(in.tree, "cxnSp")) {
    auto name = shape_name_of(*cx);
    if (!name || !read_xfrm(*cx)) continue;
    bool styled = false;
    auto pos = claimer.claim(*name, &styled);
    const XmlNode* s = find_child(*cx, "spPr");
    const XmlNode* style = find_child(*cx, "style");
    const XmlNode* lr = style ? find_child(*style, "lnRef") : nullptr;
    if (!s || !lr) continue;
    if (pos && styled) apply_style_border(in, *s, lr, elements[*pos].untagged());
  }
}

void style_icon_elements(const XmlNode& root, std::vector<YamlValue>& elements, const ThemeColors& colors) {
  std::unordered_map<std::string, const XmlNode*> first_by_name;
  for (const XmlNode* sp : find_descendants(root, "sp")) {
    if (!find_child(*sp, "spPr")) continue;
    if (auto name = shape_name_of(*sp)) first_by_name.emplace(*name, sp);
  }
  for (YamlValue& element : elements) {
    YamlValue& e = element.untagged();
    const YamlValue* type = text_key(e, "elementType");
    auto id = element_id_of(e);
    if (!type || type->as_string() != "icon" || !id) continue;
    auto it = first_by_name.find(*id);
    if (it == first_by_name.end()) it = first_by_name.find(std::string(base_element_name(*id)));
    if (it == first_by_name.end()) continue;
    const XmlNode& p = *find_child(*it->second, "spPr");
    auto fill = convert_gradient_fill(p, colors);
    if (!fill) fill = convert_solid_fill(p.children, colors);
    if (fill) e.set("fill", std::move(*fill));
    if (auto b = convert_line_border(p.children, colors)) e.set("border", std::move(*b));
    if (auto s = convert_outer_shadow(p, colors)) e.set("shadow", std::move(*s));
    const XmlNode* grad = find_child(p, "gradFill");
    if (!grad) continue;
    std::vector<double> alphas;
    for (const XmlNode* gs : find_descendants(*grad, "gs")) {
      const XmlNode* a = find_descendant(*gs, "alpha");
      auto v = a ? node_attr(*a, "val") : std::nullopt;
      if (auto n = v ? parse_decimal(*v) : std::nullopt) alphas.push_back(*n);
    }
    if (alphas.empty()) continue;
    bool same = true;
    for (double a : alphas) same = same && std::abs(a - alphas.front()) < 0.0001;
    if (!same) continue;
    const XmlNode* ln = find_child(p, "ln");
    const XmlNode* la = ln ? find_descendant(*ln, "alpha") : nullptr;
    auto lv = la ? node_attr(*la, "val") : std::nullopt;
    auto line_alpha = lv ? parse_decimal(*lv) : std::nullopt;
    if (!line_alpha || std::abs(alphas.front() - *line_alpha) >= 0.0001) continue;
    double o = alphas.front() / 100000;
    e.set("opacity", number_value(o));
    fold_alpha_into_opacity(e, o, colors);
  }
}

void fold_border_elements(std::vector<YamlValue>& elements) {
  // Image-filled elements by id, first in list order.
  std::unordered_map<std::string, std::size_t> image_by_id;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto id = element_id_of(elements[i]);
    const YamlValue* fill = id ? elements[i].untagged().find("fill") : nullptr;
    const YamlValue* type = fill ? text_key(*fill, "type") : nullptr;
    if (type && type->as_string() == "image") image_by_id.emplace(*id, i);
  }
  std::vector<bool> removed(elements.size(), false);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto id = element_id_of(elements[i]);
    const YamlValue* border = id ? elements[i].untagged().find("border") : nullptr;
    if (!border || id->size() < 7 || id->compare(id->size() - 7, 7, "-border") != 0) continue;
    auto it = image_by_id.find(id->substr(0, id->size() - 7));
    if (it == image_by_id.end() || removed[it->second]) continue;
    elements[it->second].untagged().set("border", *border);
    removed[i] = true;
  }
  std::vector<YamlValue> kept;
  kept.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!removed[i]) kept.push_back(std::move(elements[i]));
  }
  elements = std::move(kept);
}

}  // namespace pptd::convert

namespace pptd::convert {

std::optional<YamlValue> placeholder_paint_shape(const ShapeInput& in, const XmlNode& sp, const std::string& name,
                                                const GroupChain& chain) {
  static const XmlNode kNoProps;
  if (!find_descendant(sp, "ph")) return std::nullopt;
  // An empty placeholder does not show on a page, unless the slide filled it with a picture.
  const XmlNode* body = find_descendant(sp, "txBody");
  bool has_text = false;
  for (const XmlNode* t : body ? find_descendants(*body, "t") : std::vector<const XmlNode*>{})
    has_text = has_text || !base::isBlank(t->text);
  const XmlNode* own_props = find_child(sp, "spPr");
  const bool own_picture = own_props && find_child(*own_props, "blipFill");
  if (!has_text && !own_picture) return std::nullopt;
  const XmlNode* layout_ph = in.layout_tree ? richtext::find_placeholder_shape(sp, *in.layout_tree) : nullptr;
  const XmlNode* master_ph =
      in.master_tree ? richtext::find_placeholder_shape(layout_ph ? *layout_ph : sp, *in.master_tree) : nullptr;
  const XmlNode* owners[] = {&sp, layout_ph, master_ph};
  // The nearest owner that says anything about paint decides.
  std::optional<YamlValue> fill;
  for (const XmlNode* owner : owners) {
    if (!owner) continue;
    const XmlNode* props = find_child(*owner, "spPr");
    const XmlNode* style = find_child(*owner, "style");
    const XmlNode* fr = style ? find_child(*style, "fillRef") : nullptr;
    bool says = fr != nullptr;
    for (const char* kind : {"solidFill", "gradFill", "blipFill", "pattFill", "grpFill", "noFill"})
      says = says || (props && find_child(*props, kind));
    if (!says) continue;
    // Pictures and patterns of another part are not this slide's to name; its own picture is.
    if (props && (find_child(*props, "blipFill") || find_child(*props, "pattFill")) &&
        !(owner == &sp && own_picture))
      break;
    fill = shape_fill(in, props ? *props : kNoProps, fr, std::nullopt);
    break;
  }
  // Its outline, the same way: the nearest owner with an outline or a line reference.
  std::optional<YamlValue> border;
  for (const XmlNode* owner : owners) {
    if (!owner) continue;
    const XmlNode* props = find_child(*owner, "spPr");
    const XmlNode* style = find_child(*owner, "style");
    const XmlNode* lr = style ? find_child(*style, "lnRef") : nullptr;
    if (!lr && !(props && find_child(*props, "ln"))) continue;
    YamlValue holder = YamlValue::mapping();
    apply_style_border(in, props ? *props : kNoProps, lr, holder);
    if (const YamlValue* b = holder.find("border")) border = *b;
    break;
  }
  if (!fill && !border) return std::nullopt;
  std::optional<Bounds> box = read_xfrm(sp);
  if (!box && layout_ph) box = read_xfrm(*layout_ph);
  if (!box && master_ph) box = read_xfrm(*master_ph);
  if (!box || !(box->w > 0) || !(box->h > 0)) return std::nullopt;
  std::string geometry = "rect";
  for (const XmlNode* owner : owners) {
    const XmlNode* props = owner ? find_child(*owner, "spPr") : nullptr;
    const XmlNode* prst = props ? find_child(*props, "prstGeom") : nullptr;
    if (auto p = prst ? node_attr(*prst, "prst") : std::nullopt) {
      geometry = std::string(*p);
      break;
    }
  }
  YamlValue shape = YamlValue::mapping();
  shape.set("elementId", YamlValue::string(name + "-shape"));
  shape.set("elementType", YamlValue::string("shape"));
  shape.set("shapeName", YamlValue::string(geometry));
  if (fill) shape.set("fill", std::move(*fill));
  if (border) shape.set("border", std::move(*border));
  shape.set("bounds", bounds_value(apply_group_chain(*box, chain)));
  return shape;
}

void paint_inherited_placeholders(const ShapeInput& in, std::vector<YamlValue>& elements,
                                  const GroupTransformTable& groups) {
  if (!in.layout_tree && !in.master_tree) return;
  std::set<std::string> painted;
  for (const YamlValue& e : elements) {
    const YamlValue* type = text_key(e, "elementType");
    auto id = element_id_of(e);
    if (type && id && type->as_string() == "shape") painted.insert(std::string(base_element_name(*id)));
  }
  GroupLookupCounts counts;
  for (const XmlNode* sp : find_descendants(in.tree, "sp")) {
    auto name = shape_name_of(*sp);
    if (!name) continue;
    const GroupChain& chain = lookup_group_transforms(groups, counts, *name);
    // One placed by its layout was painted with its text.
    if (!read_xfrm(*sp) || painted.count(*name)) continue;
    auto shape = placeholder_paint_shape(in, *sp, *name, chain);
    if (!shape) continue;
    // Drawn under its text.
    auto at = std::find_if(elements.begin(), elements.end(), [&](const YamlValue& e) {
      auto id = element_id_of(e);
      return id && base_element_name(*id) == *name;
    });
    // The text becomes the painted shape's text, as a split shape's is.
    if (at != elements.end() && element_id_of(*at) == *name) {
      const YamlValue* type = text_key(*at, "elementType");
      if (type && type->as_string() == "text") at->untagged().set("elementId", YamlValue::string(*name + "-text"));
    }
    elements.insert(at, std::move(*shape));
    painted.insert(*name);
  }
}

}  // namespace pptd::convert
