#include <algorithm>
#include <cctype>
#include <cmath>

#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/richtext/markup_text.hpp"
#include "pptd_core/geometry/arc_geometry.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"

namespace pptd::convert {

namespace {

struct CustomGeometry {
  std::string path_text;
  double path_width = 0, path_height = 0;
  Bounds box;
  bool is_connector = false, has_line = false;
  std::optional<std::string> head_end, tail_end;
};

bool is_string(const YamlValue* v, std::string_view s) {
  return v && v->untagged().is_string() && v->untagged().as_string() == s;
}

}  // namespace

CustomGuides::CustomGuides(const XmlNode& geometry, double w, double h) : w_(w), h_(h) {
  // Adjustments first: guides may name them, and they are plain values.
  if (const XmlNode* av = find_child(geometry, "avLst")) {
    for (const XmlNode& gd : av->children) {
      auto name = node_attr(gd, "name");
      if (local_name(gd.name) != "gd" || !name) continue;
      auto fmla = node_attr(gd, "fmla");
      auto v = eval_guide_formula(fmla.value_or(""), preset_, adjustments_, cache_, 0, w_, h_);
      preset_.adjustmentNames.emplace_back(*name);
      adjustments_.push_back(v ? *v : 0.0);
    }
  }
  if (const XmlNode* gd_list = find_child(geometry, "gdLst")) {
    for (const XmlNode& gd : gd_list->children) {
      auto name = node_attr(gd, "name");
      if (local_name(gd.name) != "gd" || !name) continue;
      preset_.params.push_back(Param{std::string(*name), std::string(node_attr(gd, "fmla").value_or(""))});
    }
  }
}

std::optional<double> CustomGuides::value(std::string_view token) {
  auto v = resolve_guide_operand(token, preset_, adjustments_, cache_, 0, w_, h_);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

namespace {

// A coordinate: a number as written, else the guide it names, written as a number.
std::optional<std::pair<std::string, double>> coordinate(std::string_view text, CustomGuides* guides) {
  if (auto n = parse_decimal(text)) return std::pair{std::string(text), *n};
  if (!guides) return std::pair{std::string(text), 0.0};
  auto v = guides->value(text);
  if (!v) return std::nullopt;
  return std::pair{richtext::css_number(*v), *v};
}

}  // namespace

std::optional<std::string> path_command(const XmlNode& child, CustomGuides* guides, PathPen* pen) {
  std::string_view n = local_name(child.name);
  if (n == "close") {
    if (pen) pen->current = pen->start;
    return std::string("Z");
  }
  if (n == "arcTo") {
    if (!guides || !pen || !pen->current) return std::nullopt;
    double v[4];
    const char* keys[4] = {"wR", "hR", "stAng", "swAng"};
    for (int k = 0; k < 4; ++k) {
      auto t = node_attr(child, keys[k]);
      auto c = t ? coordinate(*t, guides) : std::nullopt;
      if (!c) return std::nullopt;
      v[k] = c->second;
    }
    auto [px, py] = *pen->current;
    ArcEnd end = preset_arc_end(px, py, v[0], v[1], v[2], v[3]);
    if (!std::isfinite(end.x) || !std::isfinite(end.y)) return std::nullopt;
    // Trigonometry leaves dust in the last digits; path units are far coarser.
    end.x = round_to(end.x, 6);
    end.y = round_to(end.y, 6);
    pen->current = std::pair{end.x, end.y};
    return "A" + richtext::css_number(std::fabs(v[0])) + "," + richtext::css_number(std::fabs(v[1])) + " 0 " +
           (std::fabs(end.sweep) > M_PI ? "1" : "0") + " " + (end.sweep > 0 ? "1" : "0") + " " +
           richtext::css_number(end.x) + "," + richtext::css_number(end.y);
  }
  char letter;
  std::size_t count;
  if (n == "moveTo") letter = 'M', count = 1;
  else if (n == "lnTo") letter = 'L', count = 1;
  else if (n == "quadBezTo") letter = 'Q', count = 2;
  else if (n == "cubicBezTo") letter = 'C', count = 3;
  else return std::nullopt;
  std::string out(1, letter);  // the points written as they are read
  std::size_t points = 0;
  std::pair<double, double> last{0, 0};
  for (const XmlNode& pt : child.children) {
    if (local_name(pt.name) != "pt") continue;
    auto x = node_attr(pt, "x"), y = node_attr(pt, "y");
    if (!x || !y) return std::nullopt;
    auto cx = coordinate(*x, guides), cy = coordinate(*y, guides);
    if (!cx || !cy) return std::nullopt;
    if (points++) out += ' ';
    out += cx->first;
    out += ',';
    out += cy->first;
    last = {cx->second, cy->second};
  }
  if (points != count) return std::nullopt;
  if (pen) {
    pen->current = last;
    if (letter == 'M') pen->start = last;
  }
  return out;
}

std::optional<std::vector<std::pair<double, double>>> polyline_from_path(std::string_view text) {
  struct Token {
    char command = 0;
    std::optional<double> number;
  };
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An arc's radii and flags are no points, and a curve's control points are not
    // on it: such paths stay paths.
    if (u == 'A' || u == 'C' || u == 'Q') return std::nullopt;
    if (u == 'M' || u == 'L' || u == 'Z') {
      tokens.push_back({u, std::nullopt});
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      std::size_t start = i;
      if (text[i] == '-') ++i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      }
      if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t save = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
          while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        } else {
          i = save;
        }
      }
      if (i == start) ++i;  // a lone "-" or "." still makes a token that does not read
      auto v = parse_decimal(text.substr(start, i - start));
      tokens.push_back({0, v && std::isfinite(*v) ? v : std::nullopt});
      if (!tokens.back().number) tokens.back().command = '?';
    } else {
      ++i;
    }
  }
  int moves = 0;
  for (const Token& t : tokens) moves += t.command == 'M';
  if (moves > 1) return std::nullopt;
  std::vector<std::pair<double, double>> points;
  char current = 0;
  for (std::size_t k = 0; k < tokens.size();) {
    const Token& t = tokens[k];
    if (t.command == 'Z') return std::nullopt;
    if (t.command == 'M' || t.command == 'L') {
      current = t.command;
      ++k;
    } else if (!current) {
      return std::nullopt;
    }
    if (k + 1 >= tokens.size() || !tokens[k].number || !tokens[k + 1].number) return std::nullopt;
    points.emplace_back(*tokens[k].number, *tokens[k + 1].number);
    k += 2;
  }
  if (points.size() < 2) return std::nullopt;
  return points;
}

void convert_custom_geometries(const XmlNode& root, std::vector<YamlValue>& elements,
                               const GroupTransformTable& groups) {
  NameListTable<CustomGeometry> table;
  GroupLookupCounts counts;
  for (const XmlNode* shape : collect_shapes_and_connectors(root)) {
    auto name = shape_name_of(*shape);
    if (!name) continue;
    const GroupChain& chain = lookup_group_transforms(groups, counts, *name);
    const XmlNode* cust = find_descendant(*shape, "custGeom");
    if (!cust) continue;
    auto paths = find_descendants(*cust, "path");
    if (paths.empty()) continue;
    auto box = read_xfrm(*shape);
    if (!box) continue;
    // A path without a size of its own is drawn in the shape's own extent (EMU).
    auto w = node_attr(*paths.front(), "w"), h = node_attr(*paths.front(), "h");
    auto pw = w ? parse_decimal(*w) : std::optional<double>(round_to(box->w * 12700, 6));
    auto ph = h ? parse_decimal(*h) : std::optional<double>(round_to(box->h * 12700, 6));
    if (!pw || !ph) continue;
    CustomGeometry g;
    g.path_width = *pw;
    g.path_height = *ph;
    // Guides see the shape's own size in EMU, as the format defines them.
    CustomGuides guides(*cust, box->w * 12700, box->h * 12700);
    for (const XmlNode* p : paths) {
      PathPen pen;
      for (const XmlNode& child : p->children) {
        if (auto c = path_command(child, &guides, &pen)) g.path_text += (g.path_text.empty() ? "" : " ") + *c;
      }
    }
    g.box = apply_group_chain(*box, chain);
    if (const XmlNode* props = find_child(*shape, "spPr")) {
      if (const XmlNode* ln = find_child(*props, "ln")) {
        g.has_line = true;
        if (const XmlNode* he = find_child(*ln, "headEnd")) {
          if (auto t = node_attr(*he, "type")) g.head_end = arrow_end_kind(*t);
        }
        if (const XmlNode* te = find_child(*ln, "tailEnd")) {
          if (auto t = node_attr(*te, "type")) g.tail_end = arrow_end_kind(*t);
        }
      }
    }
    g.is_connector = local_name(shape->name) == "cxnSp";
    table.append(*name, std::move(g));
  }

  for (YamlValue& element : elements) {
    YamlValue& e = element.untagged();
    auto id = element_id_of(e);
    if (!id) continue;
    auto g = table.take_next(std::string(base_element_name(*id)));
    if (!g) continue;
    const YamlValue* type = e.find("elementType");
    if (is_string(type, "icon") || is_string(type, "line")) continue;
    double s = 1;
    if (const YamlValue* border = e.find("border"); border && border->untagged().is_mapping()) {
      const YamlValue* w = border->untagged().find("width");
      if (w && w->untagged().is_number()) s = w->untagged().as_number().as_f64();
    }
    s = std::max(s, 1.0);
    bool ends_shape = id->size() >= 6 && id->compare(id->size() - 6, 6, "-shape") == 0;
    if (!g->is_connector && !ends_shape && !e.find("fill") && !g->path_text.empty() &&
        (g->path_width > 0 || g->path_height > 0)) {
      if (auto points = polyline_from_path(g->path_text)) {
        double vbw = g->path_width, vbh = g->path_height;
        Bounds b = g->box;
        auto [min_y, max_y] = std::minmax_element(points->begin(), points->end(),
                                                  [](auto& a, auto& c) { return a.second < c.second; });
        auto [min_x, max_x] = std::minmax_element(points->begin(), points->end(),
                                                  [](auto& a, auto& c) { return a.first < c.first; });
        double mid_y = (min_y->second + max_y->second) / 2, mid_x = (min_x->first + max_x->first) / 2;
        if (g->path_height <= 0) {
          double t = (b.w > 0 && g->path_width > 0) ? s / b.w * g->path_width : s;
          vbh = std::max(round_half_away(t), 1.0);
          for (auto& p : *points) p.second += vbh / 2 - mid_y;
          b.y -= s / 2;
          b.h = s;
          b.w = std::max(b.w, s);
        } else if (g->path_width <= 0) {
          double t = (b.h > 0 && g->path_height > 0) ? s / b.h * g->path_height : s;
          vbw = std::max(round_half_away(t), 1.0);
          for (auto& p : *points) p.first += vbw / 2 - mid_x;
          b.x -= s / 2;
          b.w = s;
          b.h = std::max(b.h, s);
        }
        if (vbw > 0 && vbh > 0) {
          e.set("elementType", YamlValue::string("line"));
          e.set("bounds", bounds_value(b));
          e.set("viewBox", YamlValue::sequence({number_value(vbw), number_value(vbh)}));
          std::string text;
          for (const std::string& p : format_point_list(*points)) text += (text.empty() ? "" : " ") + p;
          e.set("points", YamlValue::string(text));
          e.set("curve", YamlValue::string("sharp"));
          if (g->has_line && (g->head_end || g->tail_end)) {
            auto v = [](const std::optional<std::string>& x) { return x ? YamlValue::string(*x) : YamlValue::null(); };
            // The points keep the path's order and the element keeps its flip, which turns the ends too.
            e.set("arrow", YamlValue::sequence({v(g->head_end), v(g->tail_end)}));
          }
          e.erase("shapeName");
          e.erase("path");
          continue;
        }
      }
    }
    e.set("shapeName", YamlValue::string("custom"));
    e.set("viewBox", YamlValue::sequence({number_value(g->path_width), number_value(g->path_height)}));
    e.set("path", YamlValue::string(g->path_text));
    if (g->has_line && (g->head_end || g->tail_end) && !e.find("arrow")) {
      auto v = [](const std::optional<std::string>& x) { return x ? YamlValue::string(*x) : YamlValue::null(); };
      // At the path's first and last points, as on a line.
      e.set("arrow", YamlValue::sequence({v(g->head_end), v(g->tail_end)}));
    }
  }
}

void lift_zero_extent_lines(std::vector<YamlValue>& elements) {
  std::vector<YamlValue> kept;
  kept.reserve(elements.size());
  for (YamlValue& element : elements) {
    YamlValue& e = element.untagged();
    const YamlValue* type = e.is_mapping() ? e.find("elementType") : nullptr;
    const YamlValue* name = e.is_mapping() ? e.find("shapeName") : nullptr;
    const YamlValue* bounds = e.is_mapping() ? e.find("bounds") : nullptr;
    bool line_like = is_string(type, "shape") && name && name->untagged().is_string() &&
                     (name->untagged().as_string() == "line" ||
                      name->untagged().as_string().find("Connector") != std::string::npos);
    std::array<double, 4> b{};
    bool numeric = line_like && bounds && bounds->untagged().is_sequence() && bounds->untagged().items().size() == 4;
    for (std::size_t i = 0; numeric && i < 4; ++i) {
      const YamlValue& v = bounds->untagged().items()[i].untagged();
      numeric = v.is_number();
      if (numeric) b[i] = v.as_number().as_f64();
    }
    if (!numeric || (b[2] > 0 && b[3] > 0)) {
      kept.push_back(std::move(element));
      continue;
    }
    if (b[2] <= 0 && b[3] <= 0) continue;
    double s = 1;
    if (const YamlValue* border = e.find("border"); border && border->untagged().is_mapping()) {
      const YamlValue* w = border->untagged().find("width");
      if (w && w->untagged().is_number()) s = w->untagged().as_number().as_f64();
    }
    s = std::max(s, 1.0);
    // The same start and end as the preset line, so flips and arrows keep their meaning.
    std::vector<std::pair<double, double>> points;
    Bounds box{b[0], b[1], b[2], b[3]};
    if (b[3] <= 0) {
      box.y -= s / 2;
      box.h = s;
      points = {{0, s / 2}, {b[2], s / 2}};
    } else {
      box.x -= s / 2;
      box.w = s;
      points = {{s / 2, 0}, {s / 2, b[3]}};
    }
    std::string text;
    for (const std::string& p : format_point_list(points)) text += (text.empty() ? "" : " ") + p;
    e.set("elementType", YamlValue::string("line"));
    e.set("bounds", bounds_value(box));
    e.set("viewBox", YamlValue::sequence({number_value(box.w), number_value(box.h)}));
    e.set("points", YamlValue::string(text));
    e.set("curve", YamlValue::string("sharp"));
    for (const char* key : {"shapeName", "adjustments", "fill"}) e.erase(key);
    kept.push_back(std::move(element));
  }
  elements = std::move(kept);
}

}  // namespace pptd::convert
