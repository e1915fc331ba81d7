#include "morvel-layout/delimiters.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/outline_data.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "morvel-layout/svg_path.hpp"

namespace morvel {

namespace {
// A filled rectangle path from x0 to x1, top above the baseline, bottom below it.
std::vector<PathCommand> rect_path(double x0, double x1, double top, double bottom) {
  return {PathCommand::move(x0, -top), PathCommand::line(x1, -top), PathCommand::line(x1, bottom),
          PathCommand::line(x0, bottom), PathCommand::closed()};
}

}  // namespace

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

// A tall parenthesis, floor or ceiling from its outline template, in path
// units with the top at 0; nothing when the template is missing.
std::vector<PathCommand> tall_outline(Stacked::Form form, bool right, long mid) {
  const char* name = form == Stacked::paren ? (right ? "rparen" : "lparen")
                     : form == Stacked::floor ? (right ? "rfloor" : "lfloor")
                                              : (right ? "rceil" : "lceil");
  const auto text = tall_delimiter_template(name);
  if (!text) return {};
  long holes[2] = {mid, mid};
  if (form == Stacked::paren) {
    holes[0] = mid + (right ? 9 : 84);
    holes[1] = mid + (right ? 144 : 92);
  }
  std::string filled;
  std::size_t used = 0, at = 0;
  for (;;) {
    const auto hole = text->find("{}", at);
    if (hole == std::string_view::npos) break;
    filled.append(text->substr(at, hole - at));
    filled += std::to_string(holes[std::min<std::size_t>(used++, 1)]);
    at = hole + 2;
  }
  filled.append(text->substr(at));
  return parse_svg_path(filled);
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
    case Stacked::ceil:
    case Stacked::paren: {
      const double mid = std::max(0.0, target - total_of(top) - total_of(bottom));
      const long units = std::lround(mid * 1000);
      std::vector<PathCommand> outline;
      if (e->form == Stacked::bracket) {
        outline = bracket_outline(e->form, e->right, units, target);
      } else {
        outline = tall_outline(e->form, e->right, units);
        if (outline.empty()) return emit_glyph();
        scale_path_units(outline);
        for (PathCommand& c : outline)
          for (int k = 1; k < c.coordinate_count(); k += 2) c.v[k] -= target;
      }
      const double width = e->form == Stacked::paren ? 0.875 : 0.667;
      LayoutBox p = make_box(boxes::Path{std::move(outline), true}, width, target, 0, options.color);
      return raise_on_axis(std::move(p), target, options);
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


}  // namespace morvel
