// Operator names, verbatim text, links, styled groups, font commands and text runs.
#include <algorithm>
#include <cmath>

#include "morvel-font/utf8.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/constructs.hpp"

namespace morvel {

namespace {
constexpr FontId kMainRegular = 7, kTypewriter = 18;

std::uint32_t first_char(std::string_view text) {
  if (text.empty()) return '?';
  const Utf8Char ch = decode_utf8(text);
  return ch.valid ? ch.code_point : 0xFFFD;
}

ParseNode group_copy(const NodeList& body) {
  NodeList copy;
  copy.reserve(body.size());
  for (const auto& n : body) copy.push_back(copy_node(n));
  const Mode mode = body.empty() ? Mode::math : node_mode(body.front());
  return make_node(nodes::OrdGroup{std::move(copy), std::nullopt}, mode);
}
}  // namespace

LayoutBox layout_operatorname_body(const NodeList& body, const LayoutOptions& options) {
  std::vector<LayoutBox> out;
  out.reserve(body.size());
  for (const auto& member : body) {
    const std::string* text = nullptr;
    if (const auto* m = member.get_if<nodes::MathOrd>()) text = &m->text;
    if (const auto* t = member.get_if<nodes::TextOrd>()) text = &t->text;
    if (!text) {
      out.push_back(layout_node(member, options));
      continue;
    }
    const std::uint32_t cp = first_char(*text);
    if (auto m = char_metrics(kMainRegular, cp))
      out.push_back(glyph_box(cp, kMainRegular, m->width, m->height, m->depth, options.color));
    else
      out.push_back(glyph_box(cp, kMainRegular, 0.5, 0.43, 0, options.color));
  }
  return hbox_of(std::move(out));
}

LayoutBox layout_verb(const nodes::Verb& verb, const LayoutOptions& options) {
  std::vector<LayoutBox> out;
  std::string_view text = verb.body;
  while (!text.empty()) {
    const Utf8Char ch = decode_utf8(text);
    text.remove_prefix(std::min<std::size_t>(ch.length ? ch.length : 1, text.size()));
    std::uint32_t cp = ch.valid ? ch.code_point : 0xFFFD;
    if (verb.star && cp == ' ') cp = 0x2423;
    if (auto m = char_metrics(kTypewriter, cp))
      out.push_back(glyph_box(cp, kTypewriter, m->width, m->height, m->depth, options.color));
    else if (auto mr = char_metrics(kMainRegular, cp))
      out.push_back(glyph_box(cp, kMainRegular, mr->width, mr->height, mr->depth, options.color));
    else
      out.push_back(glyph_box(cp, kTypewriter, 0.5, font_params(options.style).xHeight, 0, options.color));
  }
  LayoutBox box = hbox_of(std::move(out));
  box.color = options.color;
  return box;
}

LayoutBox layout_href(const nodes::Href& href, const LayoutOptions& options) {
  const Color link = named_color("blue").value_or(Color{0, 0, 1, 1});
  LayoutOptions o = options.with_color(link);
  o.aux_length = 0.05f;
  LayoutBox body = layout_expression(href.body, o);
  const double w = body.width, h = body.height, d = body.depth;
  const double t = font_params(options.style).defaultRuleThickness;
  auto plain = [&](LayoutBox b) {
    return make_box(boxes::Underline{OptBox(std::move(b)), t, 2.5 * t}, w, h, d + 3 * t, link);
  };
  if (!has_typewriter_glyph(body)) return plain(std::move(body));
  std::vector<std::pair<double, double>> spans;
  descender_spans(body, 0, 1, spans);
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<double, double>> pieces;
  double cursor = 0;
  for (const auto& [start, end] : spans) {
    const double cs = std::clamp(start, 0.0, w), ce = std::clamp(end, 0.0, w);
    if (cs > cursor + 0.02) pieces.emplace_back(cursor, cs);
    cursor = std::max(cursor, ce);
  }
  if (w > cursor + 0.02) pieces.emplace_back(cursor, w);
  if (spans.empty() || pieces.size() < 2) return plain(std::move(body));
  boxes::Canvas canvas;
  canvas.children.push_back({OptBox(std::move(body)), 0, h});
  for (const auto& [a, b] : pieces) canvas.rules.push_back({a, h + d + 2.5 * t, b - a, t, false});
  return make_box(std::move(canvas), w, h, d + 3 * t, link);
}

LayoutBox layout_html(const nodes::Html& html, const LayoutOptions& options) {
  HtmlStyle style;
  if (auto it = html.attributes.find("style"); it != html.attributes.end()) style = parse_style_attribute(it->second);
  const Color c = style.color.value_or(options.color);
  const LayoutOptions o = options.with_color(c);
  LayoutBox box;
  if (style.bold || style.italic) {
    const FontId face = style.bold ? (style.italic ? 5 : 4) : 6;
    box = layout_in_font(group_copy(html.body), face, o);
  } else {
    box = layout_expression(html.body, o);
  }
  if (style.font_size && std::abs(*style.font_size - 1) >= 0.001) box = scaled_box(std::move(box), *style.font_size, c);
  if (style.background) {
    const double w = box.width, h = box.height, d = box.depth;
    box = make_box(boxes::Framed{OptBox(std::move(box)), 0, 0, kBlack, style.background, false}, w, h, d, c);
  }
  if (style.underline) box = layout_underline(std::move(box), options.style, c);
  if (!options.middle_delim_height && contains_middle(html.body, options.style)) {
    const double axis = font_params(options.style).axisHeight;
    box.height = std::max(box.height, axis + 0.6);
    box.depth = std::max(box.depth, 1.2 - (axis + 0.6));
  }
  return box;
}

FontId font_command_face(std::string_view name) {
  struct Entry {
    std::string_view name;
    FontId face;
  };
  static constexpr Entry kFaces[] = {
      {"\\rm", 7},         {"rm", 7},         {"\\mathrm", 7},   {"mathrm", 7},       {"\\textrm", 7},
      {"textrm", 7},       {"\\bf", 4},       {"bf", 4},         {"\\mathbf", 4},     {"mathbf", 4},
      {"\\textbf", 4},     {"textbf", 4},     {"\\it", 9},       {"it", 9},           {"\\mathit", 9},
      {"mathit", 9},       {"\\textit", 6},   {"textit", 6},     {"\\emph", 6},       {"\\bm", 8},
      {"bm", 8},           {"\\boldsymbol", 8}, {"boldsymbol", 8}, {"\\cal", 1},      {"cal", 1},
      {"\\mathcal", 1},    {"mathcal", 1},    {"\\frak", 2},     {"frak", 2},         {"\\mathfrak", 2},
      {"mathfrak", 2},     {"\\mathsf", 12},  {"mathsf", 12},    {"\\textsf", 12},    {"textsf", 12},
      {"\\mathtt", 18},    {"mathtt", 18},    {"\\texttt", 18},  {"texttt", 18},      {"\\mathscr", 13},
      {"mathscr", 13},     {"\\mathbb", 0},   {"mathbb", 0},
  };
  for (const auto& e : kFaces)
    if (e.name == name) return e.face;
  return kNoFont;
}

LayoutBox layout_font_command(std::string_view font, const ParseNode& body, const LayoutOptions& options) {
  const FontId face = font_command_face(font);
  if (face == kNoFont) return layout_node(body, options);
  return layout_in_font(body, face, options);
}

LayoutBox layout_in_font(const ParseNode& node, FontId face, const LayoutOptions& options) {
  const std::string* text = nullptr;
  if (const auto* a = node.get_if<nodes::Atom>()) text = &a->text;
  if (const auto* m = node.get_if<nodes::MathOrd>()) text = &m->text;
  if (const auto* t = node.get_if<nodes::TextOrd>()) text = &t->text;
  if (text) {
    const bool text_mode = node.mode == Mode::text;
    if (auto circle = white_circle_glyph(*text, text_mode, options, face)) return std::move(*circle);
    const std::uint32_t cp = symbol_code_point(*text, node.mode);
    const auto [alpha_face, plain] = math_alphanumeric_font(cp);
    const std::uint32_t metric_char = alpha_face != kNoFont ? plain : cp;
    if (auto m = char_metrics(face, metric_char)) {
      const double w = text_mode ? m->width : m->width + m->italic;
      return glyph_box(cp, face, w, m->height, m->depth, options.color);
    }
    return layout_node(node, options);
  }
  if (const auto* g = node.get_if<nodes::OrdGroup>()) {
    std::vector<LayoutBox> children;
    children.reserve(g->body.size() * 2);
    for (std::size_t i = 0; i < g->body.size(); ++i) {
      if (i > 0 && options.aux_length > 0) children.push_back(kern_box(options.aux_length));
      children.push_back(layout_in_font(g->body[i], face, options));
    }
    return hbox_of(std::move(children));
  }
  if (const auto* ss = node.get_if<nodes::SupSub>()) {
    if (ss->base && takes_limits(*ss->base, options.style))
      return layout_limits(*ss->base, ss->sup.get(), ss->sub.get(), options);
    return layout_scripts(ss->base.get(), ss->sup.get(), ss->sub.get(), options, face);
  }
  return layout_node(node, options);
}

LayoutBox layout_plain_run(const NodeList& nodes, const LayoutOptions& options) {
  std::vector<LayoutBox> out;
  out.reserve(nodes.size());
  for (const auto& n : nodes) {
    if (const auto* m = n.get_if<nodes::MathOrd>())
      out.push_back(layout_symbol(m->text, n.mode, options));
    else if (const auto* t = n.get_if<nodes::TextOrd>())
      out.push_back(layout_symbol(t->text, n.mode, options));
    else if (const auto* s = n.get_if<nodes::Spacing>())
      out.push_back(layout_spacing(s->text, options.style));
    else
      out.push_back(layout_node(n, options));
  }
  return hbox_of(std::move(out));
}

bool has_typewriter_glyph(const LayoutBox& box) {
  const LayoutBox* b = &box;
  for (;;) {
    if (const auto* r = b->get_if<boxes::Raise>()) {
      if (!r->body) return false;
      b = r->body.get();
    } else if (const auto* s = b->get_if<boxes::Scaled>()) {
      if (!s->body) return false;
      b = s->body.get();
    } else {
      break;
    }
  }
  if (const auto* g = b->get_if<boxes::Glyph>()) return g->font == kTypewriter;
  if (const auto* h = b->get_if<boxes::HBox>()) {
    for (const auto& c : h->children)
      if (has_typewriter_glyph(c)) return true;
  }
  return false;
}

void descender_spans(const LayoutBox& box, double x, double s, std::vector<std::pair<double, double>>& out) {
  const LayoutBox* b = &box;
  for (;;) {
    if (const auto* r = b->get_if<boxes::Raise>()) {
      if (!r->body) return;
      b = r->body.get();
    } else if (const auto* sc = b->get_if<boxes::Scaled>()) {
      if (!sc->body) return;
      s *= sc->factor;
      b = sc->body.get();
    } else {
      break;
    }
  }
  if (const auto* h = b->get_if<boxes::HBox>()) {
    for (const auto& c : h->children) {
      descender_spans(c, x, s, out);
      x += s * c.width;
    }
    return;
  }
  if (const auto* g = b->get_if<boxes::Glyph>()) {
    const std::uint32_t cp = g->code_point;
    if (cp == 'g' || cp == 'j' || cp == 'p' || cp == 'q' || cp == 'y') {
      const double w = s * b->width;
      const double d = std::min(0.04 * s, w / 3);
      out.emplace_back(x + d, x + w - d);
    }
  }
}

}  // namespace morvel
