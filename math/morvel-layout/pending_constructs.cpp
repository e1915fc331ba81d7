// Plain stand-ins for the constructs whose full layout is still to come (see
// the header), plus the sized delimiters. Each stand-in keeps the formula
// drawable: accents are single glyphs, arrays and diagrams empty.
#include "morvel-layout/pending_constructs.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "morvel-layout/colors.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/stretchy_shapes.hpp"

namespace morvel {

namespace {
LayoutBox node_or_empty(const NodeBox& n, const LayoutOptions& options) {
  return n ? layout_node(*n, options) : empty_box();
}

// A filled rectangle path from x0 to x1, top above the baseline, bottom below it.
std::vector<PathCommand> rect_path(double x0, double x1, double top, double bottom) {
  return {PathCommand::move(x0, -top), PathCommand::line(x1, -top), PathCommand::line(x1, bottom),
          PathCommand::line(x0, bottom), PathCommand::closed()};
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
}  // namespace

LayoutBox layout_accent(const ParseNode& node, const LayoutOptions& options) {
  const bool under = node.is<nodes::AccentUnder>();
  const std::string& label = under ? node.as<nodes::AccentUnder>().label : node.as<nodes::Accent>().label;
  const NodeBox& base = under ? node.as<nodes::AccentUnder>().base : node.as<nodes::Accent>().base;
  LayoutBox body = node_or_empty(base, under ? options : options.with_style(style_cramp(options.style)));
  const std::uint32_t cp = symbol_code_point(label, node.mode);
  const auto m = char_metrics(7, cp);
  const double aw = m ? m->width : 0.5, ah = m ? m->height : 0.7, ad = m ? m->depth : 0;
  LayoutBox accent = glyph_box(cp, 7, aw, ah, ad, options.color);
  const double w = body.width, h = body.height, d = body.depth;
  boxes::Accent data{OptBox(std::move(body)), OptBox(std::move(accent)), 0, 0, 0, under};
  if (under) {
    data.accent_raise = h + d + 0.1;
    return make_box(std::move(data), w, h, d + ah + ad + 0.1, options.color);
  }
  const double xh = font_params(options.style).xHeight;
  const double lift = h - std::min(h, xh);
  data.accent_raise = lift + ah - std::min(ah, 0.35);
  return make_box(std::move(data), w, std::max(h, lift + ah), d, options.color);
}

LayoutBox shortmid_bar(double height, double depth, double width, const LayoutOptions& options) {
  const double mid = width / 2;
  return make_box(boxes::Path{rect_path(mid - 0.028, mid + 0.028, height, depth), true}, width, height, depth,
                  options.color);
}

namespace {
struct Stacked {
  std::string_view names[3];
  std::uint32_t top, middle, bottom;  // middle 0: none
  enum Form { bracket, floor, ceil, paren, brace, group } form;
  bool right;
};
constexpr Stacked kStacked[] = {
    {{"(", "\\lparen", ""}, 0x239B, 0, 0x239D, Stacked::paren, false},
    {{")", "\\rparen", ""}, 0x239E, 0, 0x23A0, Stacked::paren, true},
    {{"[", "\\lbrack", ""}, 0x23A1, 0, 0x23A3, Stacked::bracket, false},
    {{"]", "\\rbrack", ""}, 0x23A4, 0, 0x23A6, Stacked::bracket, true},
    {{"\u230A", "\\lfloor", ""}, 0x23A2, 0, 0x23A3, Stacked::floor, false},
    {{"\u230B", "\\rfloor", ""}, 0x23A5, 0, 0x23A6, Stacked::floor, true},
    {{"\u2308", "\\lceil", ""}, 0x23A1, 0, 0x23A2, Stacked::ceil, false},
    {{"\u2309", "\\rceil", ""}, 0x23A4, 0, 0x23A5, Stacked::ceil, true},
    {{"{", "\\{", "\\lbrace"}, 0x23A7, 0x23A8, 0x23A9, Stacked::brace, false},
    {{"}", "\\}", "\\rbrace"}, 0x23AB, 0x23AC, 0x23AD, Stacked::brace, true},
    {{"\u27EE", "\\lgroup", ""}, 0x23A7, 0, 0x23A9, Stacked::group, false},
    {{"\u27EF", "\\rgroup", ""}, 0x23AB, 0, 0x23AD, Stacked::group, true},
};

const Stacked* stacked_entry(std::string_view name) {
  for (const auto& e : kStacked)
    for (std::string_view n : e.names)
      if (!n.empty() && n == name) return &e;
  return nullptr;
}

constexpr FontId kSize4 = 17;
constexpr double kStackKern = -0.008;

double total_of(std::optional<CharMetrics> m) { return m ? m->height + m->depth : 0; }

// Moves a box of total size t so that its middle sits on the math axis.
LayoutBox raise_on_axis(LayoutBox child, double t, const LayoutOptions& options) {
  const double a = font_params(options.style).axisHeight * style_multiplier(options.style);
  const double w = child.width;
  return make_box(boxes::Raise{OptBox(std::move(child)), a - t / 2}, w, t / 2 + a, std::max(t / 2 - a, 0.0),
                  options.color);
}

// The outline of a tall bracket, floor or ceiling: the stem (2 * 1759 + mid font
// units) plus the bars the shape keeps, in em with the top at -target.
std::vector<PathCommand> bracket_outline(Stacked::Form form, bool right, long mid, double target) {
  const double total = 2 * 1759.0 + static_cast<double>(mid);
  struct R { double x0, x1, y0, y1; };
  std::vector<R> rects{{319, 403, 0, total}};
  if (form != Stacked::floor) rects.push_back({319, 666, 0, 84});
  if (form != Stacked::ceil) rects.push_back({319, 666, total - 84, total});
  std::vector<PathCommand> out;
  const double w = 667;
  for (const R& r : rects) {
    double x0 = right ? w - r.x1 : r.x0, x1 = right ? w - r.x0 : r.x1;
    const double t = r.y0 * 0.001 - target, b = r.y1 * 0.001 - target;
    x0 *= 0.001;
    x1 *= 0.001;
    out.push_back(PathCommand::move(x0, t));
    out.push_back(PathCommand::line(x1, t));
    out.push_back(PathCommand::line(x1, b));
    out.push_back(PathCommand::line(x0, b));
    out.push_back(PathCommand::closed());
  }
  return out;
}

LayoutBox size4_glyph(std::uint32_t cp, const CharMetrics& m, const LayoutOptions& options) {
  return glyph_box(cp, kSize4, m.width, m.height, m.depth, options.color);
}

// A VBox of the given entries wrapped onto the axis.
LayoutBox stack_on_axis(std::vector<boxes::VBoxEntry> entries, const LayoutOptions& options) {
  double w = 0, t = 0;
  for (const auto& e : entries) {
    if (e.box) {
      w = std::max(w, e.box->width);
      t += e.box->height + e.box->depth;
    } else {
      t += e.kern;
    }
  }
  LayoutBox v = make_box(boxes::VBox{std::move(entries)}, w, t, 0, kBlack);
  return raise_on_axis(std::move(v), t, options);
}

boxes::VBoxEntry box_entry(LayoutBox b) { return {OptBox(std::move(b)), 0, 0}; }
boxes::VBoxEntry kern_entry(double k) { return {OptBox(), 0, k}; }
}  // namespace

LayoutBox make_brace_extender(double height, const LayoutOptions& options) {
  return make_box(boxes::Path{{PathCommand::move(0.384, -height), PathCommand::line(0.504, -height),
                               PathCommand::line(0.504, 0), PathCommand::line(0.384, 0), PathCommand::closed()},
                              true},
                  0.88889, height, 0, options.color);
}

LayoutBox make_delimiter(std::string_view delim, double target, const LayoutOptions& options) {
  if (delim.empty() || delim == ".") return kern_box(0);
  if (target > 1.0) {
    if (delim == "|" || delim == "\\vert" || delim == "\\lvert" || delim == "\\rvert")
      return tall_bar(false, false, target, options);
    if (delim == "\\|" || delim == "\\Vert" || delim == "\\lVert" || delim == "\\rVert")
      return tall_bar(true, false, target, options);
  }
  if (delim == "<" || delim == "\\lt" || delim == "\u27E8") delim = "\\langle";
  if (delim == ">" || delim == "\\gt" || delim == "\u27E9") delim = "\\rangle";
  const std::uint32_t cp = symbol_code_point(delim, Mode::math);

  FontId face = 7;
  double gd = 0.2, gh = 0.7, gw = 0.4;
  for (FontId f : {FontId{7}, FontId{14}, FontId{15}, FontId{16}, FontId{17}}) {
    auto fm = char_metrics(f, cp);
    if (!fm) continue;
    face = f;
    gd = fm->depth;
    gh = fm->height;
    gw = fm->width;
    if (target <= gh + gd) break;
  }
  const auto emit_glyph = [&] { return glyph_box(cp, face, gw, gh, gd, options.color); };
  if (delim == "/" || delim == "\\langle" || delim == "\\rangle" || delim == "\\backslash") return emit_glyph();
  if (target <= gh + gd + 0.000001) return emit_glyph();
  const Stacked* e = stacked_entry(delim);
  if (!e) return emit_glyph();

  const auto top = char_metrics(kSize4, e->top), bottom = char_metrics(kSize4, e->bottom);
  switch (e->form) {
    case Stacked::bracket:
    case Stacked::floor:
    case Stacked::ceil: {
      const double mid = std::max(0.0, target - total_of(top) - total_of(bottom));
      const long units = std::lround(mid * 1000);
      LayoutBox p = make_box(boxes::Path{bracket_outline(e->form, e->right, units, target), true}, 0.667, target, 0,
                             options.color);
      return raise_on_axis(std::move(p), target, options);
    }
    case Stacked::paren: {
      // Built from the Size4 pieces: top hook, repeated extenders, bottom hook.
      const std::uint32_t ext_cp = e->right ? 0x239F : 0x239C;
      const auto ext = char_metrics(kSize4, ext_cp);
      if (!top || !bottom || !ext || total_of(ext) <= 0.016) return emit_glyph();
      const double mid = std::max(0.0, target - total_of(top) - total_of(bottom));
      std::vector<boxes::VBoxEntry> entries;
      entries.push_back(box_entry(size4_glyph(e->top, *top, options)));
      const double step = total_of(ext) + kStackKern;
      const int n = mid <= 0 ? 0 : static_cast<int>(std::ceil(mid / step));
      double filled = 0;
      for (int i = 0; i < n; ++i) {
        entries.push_back(kern_entry(kStackKern));
        entries.push_back(box_entry(size4_glyph(ext_cp, *ext, options)));
        filled += step;
      }
      // Overlap the last extender back so the whole is exactly target tall (or
      // the two hooks alone, when they are taller).
      entries.push_back(kern_entry(mid - filled));
      entries.push_back(box_entry(size4_glyph(e->bottom, *bottom, options)));
      return stack_on_axis(std::move(entries), options);
    }
    case Stacked::brace: {
      const auto middle = char_metrics(kSize4, e->middle);
      if (!top || !middle || !bottom) return emit_glyph();
      const double filler = std::max(0.0, (target - total_of(top) - total_of(middle) - total_of(bottom)) / 2);
      std::vector<boxes::VBoxEntry> entries;
      entries.push_back(box_entry(size4_glyph(e->top, *top, options)));
      entries.push_back(kern_entry(kStackKern));
      entries.push_back(box_entry(make_brace_extender(filler + 0.016, options)));
      entries.push_back(kern_entry(kStackKern));
      entries.push_back(box_entry(size4_glyph(e->middle, *middle, options)));
      entries.push_back(kern_entry(kStackKern));
      entries.push_back(box_entry(make_brace_extender(filler + 0.016, options)));
      entries.push_back(kern_entry(kStackKern));
      entries.push_back(box_entry(size4_glyph(e->bottom, *bottom, options)));
      return stack_on_axis(std::move(entries), options);
    }
    case Stacked::group: {
      if (!top || !bottom) return emit_glyph();
      const double filler = std::max(0.0, target - total_of(top) - total_of(bottom));
      std::vector<boxes::VBoxEntry> entries;
      entries.push_back(box_entry(size4_glyph(e->top, *top, options)));
      entries.push_back(kern_entry(kStackKern));
      entries.push_back(box_entry(make_brace_extender(filler + 0.016, options)));
      entries.push_back(kern_entry(kStackKern));
      entries.push_back(box_entry(size4_glyph(e->bottom, *bottom, options)));
      return stack_on_axis(std::move(entries), options);
    }
  }
  return emit_glyph();
}


LayoutBox layout_cancel(std::string_view, const ParseNode& body, const LayoutOptions& options) {
  return layout_node(body, options);
}
LayoutBox layout_phase(const ParseNode& body, const LayoutOptions& options) { return layout_node(body, options); }
LayoutBox layout_angl(const ParseNode& body, const LayoutOptions& options) { return layout_node(body, options); }

HtmlStyle parse_style_attribute(std::string_view text) {
  HtmlStyle style;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto semi = text.find(';', start);
    const std::string_view piece = text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    start = semi == std::string_view::npos ? text.size() + 1 : semi + 1;
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim(piece.substr(0, colon)));
    const std::string_view value = trim(piece.substr(colon + 1));
    if (name == "color") {
      style.color = parse_color_spec(value);
    } else if (name == "background" || name == "background-color") {
      style.background = parse_color_spec(value);
    } else if (name == "font-size") {
      std::string v;
      for (char c : ascii_lower(value))
        if (c != ' ') v.push_back(c);
      double factor = 0;
      std::string number;
      if (v.size() > 2 && (v.ends_with("px"))) {
        number = v.substr(0, v.size() - 2);
        factor = 0.0625;
      } else if (v.size() > 3 && v.ends_with("rem")) {
        number = v.substr(0, v.size() - 3);
        factor = 1;
      } else if (v.size() > 2 && v.ends_with("em")) {
        number = v.substr(0, v.size() - 2);
        factor = 1;
      } else if (v.size() > 1 && v.ends_with("%")) {
        number = v.substr(0, v.size() - 1);
        factor = 0.01;
      }
      style.font_size.reset();
      if (factor > 0 && number.find_first_of("xX") == std::string::npos) {
        char* end = nullptr;
        const double n = std::strtod(number.c_str(), &end);
        if (end == number.c_str() + number.size() && std::isfinite(n) && n > 0) style.font_size = n * factor;
      }
    } else if (name == "font-style") {
      const std::string v = ascii_lower(value);
      style.italic = v == "italic" || v == "oblique";
    } else if (name == "font-weight") {
      const std::string v = ascii_lower(value);
      bool bold = v == "bold" || v == "bolder";
      std::string_view digits = v;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      if (!bold && !digits.empty() && digits.size() <= 9 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const long n = std::strtol(std::string(digits).c_str(), nullptr, 10);
        bold = n >= 600 && n <= 65535;
      }
      style.bold = bold;
    } else if (name == "text-decoration" || name == "text-decoration-line") {
      bool underline = false;
      std::string_view rest = value;
      while (!rest.empty()) {
        rest = trim(rest);
        std::size_t end = 0;
        while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
        if (ascii_lower(rest.substr(0, end)) == "underline") underline = true;
        rest.remove_prefix(end);
      }
      style.underline = underline;
    }
  }
  return style;
}

LayoutBox layout_underline(LayoutBox body, MathStyle style, Color color) {
  const double t = font_params(style).defaultRuleThickness;
  const double w = body.width, h = body.height, d = body.depth + 3 * t;
  return make_box(boxes::Underline{OptBox(std::move(body)), t, 2.5 * t}, w, h, d, color);
}

std::vector<PathCommand> brace_path(bool over, double x) {
  const double b = over ? -0.21 : 0.21, tip = over ? -0.35 : 0.35, c = x / 2, d = 0.4 * c;
  return {PathCommand::move(0, 0),        PathCommand::quad(0, b, d, b),       PathCommand::line(c - 0.05, b),
          PathCommand::line(c, tip),      PathCommand::line(c + 0.05, b),      PathCommand::line(x - d, b),
          PathCommand::quad(x, b, x, 0)};
}

}  // namespace morvel
