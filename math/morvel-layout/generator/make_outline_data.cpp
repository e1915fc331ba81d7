// Writes outline_data.cpp: the stretchy pieces, wide accents, the \vec arrow
// and the tall delimiter templates, all derived from the embedded math faces.
//
//   make_outline_data <out.cpp>          write the table source
//   make_outline_data --check <file>     exit 1 unless <file> is what we write
//   make_outline_data --probe            list the glyph boxes we build from
//
// Conventions of the output: 1000 units per em, y down. Stretchy pieces are
// 400 em long and centred (their axis) on half their view-box height; left
// pieces start at x 0, right pieces end at 400000, middle pieces are centred
// on 200000. Templates hold "{}" holes for their middle heights.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "morvel-font/font_metrics.hpp"
#include "morvel-katex-fonts/katex_fonts.hpp"

namespace {

struct Pt {
  double x = 0, y = 0;
};
struct Seg {
  char type = 'L';  // L, Q, C; the end point is last
  Pt p[3];
  Pt end() const { return type == 'L' ? p[0] : type == 'Q' ? p[1] : p[2]; }
  int count() const { return type == 'L' ? 1 : type == 'Q' ? 2 : 3; }
};
struct Contour {
  Pt start;
  std::vector<Seg> segs;
};
using Outline = std::vector<Contour>;

struct Box {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  double w() const { return x1 - x0; }
  double h() const { return y1 - y0; }
};

FT_Library g_library = nullptr;
std::map<std::string, FT_Face> g_faces;

FT_Face face(const std::string& name) {
  auto it = g_faces.find(name);
  if (it != g_faces.end()) return it->second;
  const auto bytes = morvel::embedded_font_file("KaTeX_" + name + ".ttf");
  if (!bytes) {
    std::cerr << "no embedded face " << name << "\n";
    std::exit(2);
  }
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(g_library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &f) != 0) {
    std::cerr << "cannot open " << name << "\n";
    std::exit(2);
  }
  if (f->units_per_EM != 1000) {
    std::cerr << name << " is not 1000 units per em\n";
    std::exit(2);
  }
  g_faces[name] = f;
  return f;
}

// The glyph outline in font units, y down (the baseline at 0).
std::optional<Outline> glyph(const std::string& face_name, std::uint32_t cp) {
  FT_Face f = face(face_name);
  const FT_UInt index = FT_Get_Char_Index(f, cp);
  if (index == 0) return std::nullopt;
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
  Outline out;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->push_back({{static_cast<double>(to->x), -static_cast<double>(to->y)}, {}});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    Seg s;
    s.type = 'L';
    s.p[0] = {static_cast<double>(to->x), -static_cast<double>(to->y)};
    o->back().segs.push_back(s);
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    Seg s;
    s.type = 'Q';
    s.p[0] = {static_cast<double>(c->x), -static_cast<double>(c->y)};
    s.p[1] = {static_cast<double>(to->x), -static_cast<double>(to->y)};
    o->back().segs.push_back(s);
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    Seg s;
    s.type = 'C';
    s.p[0] = {static_cast<double>(c1->x), -static_cast<double>(c1->y)};
    s.p[1] = {static_cast<double>(c2->x), -static_cast<double>(c2->y)};
    s.p[2] = {static_cast<double>(to->x), -static_cast<double>(to->y)};
    o->back().segs.push_back(s);
    return 0;
  };
  if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &out) != 0) return std::nullopt;
  // Drop a closing line that only returns to the start.
  for (Contour& c : out)
    if (!c.segs.empty() && c.segs.back().type == 'L' && c.segs.back().p[0].x == c.start.x &&
        c.segs.back().p[0].y == c.start.y)
      c.segs.pop_back();
  return out;
}

Outline need(const std::string& face_name, std::uint32_t cp) {
  auto g = glyph(face_name, cp);
  if (!g || g->empty()) {
    std::cerr << "missing glyph U+" << std::hex << cp << " in " << face_name << "\n";
    std::exit(2);
  }
  return *g;
}

void map_points(Outline& o, const std::function<void(Pt&)>& f) {
  for (Contour& c : o) {
    f(c.start);
    for (Seg& s : c.segs)
      for (int i = 0; i < s.count(); ++i) f(s.p[i]);
  }
}

Box bounds(const Outline& o) {
  Box b;
  auto add = [&](const Pt& p) {
    b.x0 = std::min(b.x0, p.x);
    b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.y1 = std::max(b.y1, p.y);
  };
  for (const Contour& c : o) {
    add(c.start);
    for (const Seg& s : c.segs) add(s.end());  // on-curve points: the ink box of these shapes
  }
  return b;
}

// Mirror left-right, keeping the contour's sense by reversing it.
Contour reversed(const Contour& c) {
  Contour r;
  std::vector<Pt> ends{c.start};
  for (const Seg& s : c.segs) ends.push_back(s.end());
  r.start = ends.back();
  for (std::size_t i = c.segs.size(); i-- > 0;) {
    const Seg& s = c.segs[i];
    Seg t;
    t.type = s.type;
    const Pt to = ends[i];
    if (s.type == 'L') {
      t.p[0] = to;
    } else if (s.type == 'Q') {
      t.p[0] = s.p[0];
      t.p[1] = to;
    } else {
      t.p[0] = s.p[1];
      t.p[1] = s.p[0];
      t.p[2] = to;
    }
    r.segs.push_back(t);
  }
  return r;
}

std::string num(double v) {
  double r = std::round(v * 10) / 10;
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  if (r == std::floor(r))
    std::snprintf(buf, sizeof buf, "%.0f", r);
  else
    std::snprintf(buf, sizeof buf, "%.1f", r);
  return buf;
}

std::string point(const Pt& p) { return num(p.x) + " " + num(p.y); }

std::string path_text(const Outline& o) {
  std::string out;
  for (const Contour& c : o) {
    out += "M" + point(c.start);
    for (const Seg& s : c.segs) {
      out += s.type;
      for (int i = 0; i < s.count(); ++i) out += (i ? " " : "") + point(s.p[i]);
    }
    out += "z";
  }
  return out;
}

// Arrows and their kin: centred on the math axis (250 units up) in the view
// box, stretched at the glyph's middle so the shaft runs 400 em, then
// anchored at the left (0), right (400000) or centre (200000).
enum class Anchor { left, right, centre };
constexpr double kLong = 400000;

Outline stretched(Outline o, double split, double amount) {
  map_points(o, [&](Pt& p) {
    if (p.x > split) p.x += amount;
  });
  return o;
}

Outline anchored(Outline o, Anchor a) {
  const Box b = bounds(o);
  const double dx = a == Anchor::left ? -b.x0 : a == Anchor::right ? kLong - b.x1 : kLong / 2 - (b.x0 + b.x1) / 2;
  map_points(o, [&](Pt& p) { p.x += dx; });
  return o;
}

Outline arrow_piece(const std::string& face_name, std::uint32_t cp, int view_height, Anchor a, bool mirror = false) {
  Outline o = need(face_name, cp);
  if (mirror) {
    map_points(o, [](Pt& p) { p.x = -p.x; });
    for (Contour& c : o) c = reversed(c);
  }
  map_points(o, [&](Pt& p) { p.y = p.y + 250 + view_height / 2.0; });
  const Box b = bounds(o);
  o = stretched(std::move(o), (b.x0 + b.x1) / 2, kLong);
  return anchored(std::move(o), a);
}

// The equilibrium arrows: the two harpoons of the right-left pair, one of
// them half an em shorter at both ends. In a left piece the short harpoon
// starts half an em in; in a right piece it ends half an em early. The other
// harpoon keeps the full length. Which harpoon is upper is told by its
// contours' centre line against the piece's.
Outline with_short_harpoon(Outline o, bool upper, Anchor a) {
  constexpr double kInset = 500;
  const Box all = bounds(o);
  const double middle = (all.y0 + all.y1) / 2;
  const double dx = a == Anchor::left ? kInset : -kInset;
  std::size_t moved = 0;
  for (Contour& c : o) {
    const Box b = bounds(Outline{c});
    if (((b.y0 + b.y1) / 2 < middle) != upper) continue;
    Outline one{c};
    map_points(one, [&](Pt& p) { p.x += dx; });
    c = one.front();
    ++moved;
  }
  if (moved == 0 || moved == o.size()) {
    std::cerr << "the harpoon pair is not two separate shapes\n";
    std::exit(1);
  }
  return o;
}

// Braces, groups and brackets turned on their side (over: opening down) and
// stretched at the quarter points (braces) or the middle.
Outline turned_piece(const std::string& face_name, std::uint32_t cp, bool over, int view_height, bool three,
                     Anchor a) {
  Outline o = need(face_name, cp);
  // A vertical left-opening glyph turned a quarter: the tip up for over.
  map_points(o, [&](Pt& p) {
    const Pt q = p;
    if (over) {
      p.x = -q.y;
      p.y = q.x;
    } else {
      p.x = -q.y;
      p.y = -q.x;
    }
  });
  if (!over)
    for (Contour& c : o) c = reversed(c);
  Box b = bounds(o);
  map_points(o, [&](Pt& p) { p.y += view_height / 2.0 - (b.y0 + b.y1) / 2; });
  if (three) {
    o = stretched(std::move(o), b.x0 + b.w() * 0.75, kLong);
    o = stretched(std::move(o), b.x0 + b.w() * 0.25, kLong);
  } else {
    o = stretched(std::move(o), (b.x0 + b.x1) / 2, kLong);
  }
  return anchored(std::move(o), a);
}

// A wide accent drawn to fill its view box.
Outline filling(Outline o, double vb_width, double vb_height, bool flip) {
  const Box b = bounds(o);
  map_points(o, [&](Pt& p) {
    p.x = (p.x - b.x0) * vb_width / b.w();
    p.y = (p.y - b.y0) * vb_height / b.h();
    if (flip) p.y = vb_height - p.y;
  });
  if (flip)
    for (Contour& c : o) c = reversed(c);
  return o;
}

// A tall delimiter template from a top piece, a stem (the extender's ink) and
// a bottom piece of Size4, stacked by their metrics with the middle height
// between them. The top piece is absolute; the stem is a rectangle from 100
// units inside the top piece to 100 units inside the bottom one, its length
// set by the second hole; the bottom piece is drawn relative to the end of a
// zero-width line whose length is set by the first hole. Hole i is the
// middle height plus k[i].
std::string tall_template(std::uint32_t top_cp, std::uint32_t ext_cp, std::uint32_t bottom_cp, int k1, int k2) {
  Outline top = need("Size4-Regular", top_cp), bottom = need("Size4-Regular", bottom_cp);
  const Box stem = bounds(need("Size4-Regular", ext_cp));
  const auto m_top = morvel::char_metrics(17, top_cp), m_bottom = morvel::char_metrics(17, bottom_cp);
  if (!m_top || !m_bottom) {
    std::cerr << "no Size4 metrics for a template piece\n";
    std::exit(2);
  }
  const double top_height = std::round(m_top->height * 1000), t1 = std::round((m_top->height + m_top->depth) * 1000);
  const double bottom_height = std::round(m_bottom->height * 1000);
  map_points(top, [&](Pt& p) { p.y += top_height; });
  // The bottom piece as if the middle height were 0; its moves are relative.
  map_points(bottom, [&](Pt& p) { p.y += t1 + bottom_height; });
  const double ys = t1 - 100, span = 200;  // stem: ys .. t1 + mid + 100

  std::string out = path_text(top);
  // Zero-width line down to the stem's lower end, then the bottom piece.
  out += "M" + num(stem.x0) + " " + num(ys) + "v{}v" + num(span - k1);
  Pt cur{stem.x0, ys + span};
  for (const Contour& c : bottom) {
    out += "m" + num(c.start.x - cur.x) + " " + num(c.start.y - cur.y);
    cur = c.start;
    for (const Seg& s : c.segs) {
      out += static_cast<char>(s.type - 'A' + 'a');
      for (int i = 0; i < s.count(); ++i) out += (i ? " " : "") + num(s.p[i].x - cur.x) + " " + num(s.p[i].y - cur.y);
      cur = s.end();
    }
    out += "z";
    cur = c.start;
  }
  out += "M" + num(stem.x0) + " " + num(ys) + "H" + num(stem.x1) + "v{}v" + num(span - k2) + "H" + num(stem.x0) + "z";
  return out;
}

struct PieceSpec {
  const char* name;
  std::function<Outline()> make;
};

std::vector<std::pair<std::string, std::string>> pieces() {
  const std::string main = "Main-Regular", ams = "AMS-Regular";
  const auto L = Anchor::left, R = Anchor::right, C = Anchor::centre;
  std::vector<PieceSpec> specs{
      {"leftarrow", [&] { return arrow_piece(main, 0x2190, 522, L); }},
      {"rightarrow", [&] { return arrow_piece(main, 0x2192, 522, R); }},
      {"doubleleftarrow", [&] { return arrow_piece(main, 0x21D0, 560, L); }},
      {"doublerightarrow", [&] { return arrow_piece(main, 0x21D2, 560, R); }},
      {"leftharpoon", [&] { return arrow_piece(main, 0x21BC, 522, L); }},
      {"rightharpoon", [&] { return arrow_piece(main, 0x21C0, 522, R); }},
      {"leftharpoondown", [&] { return arrow_piece(main, 0x21BD, 522, L); }},
      {"rightharpoondown", [&] { return arrow_piece(main, 0x21C1, 522, R); }},
      {"leftharpoonplus", [&] { return arrow_piece(ams, 0x21CB, 716, L); }},
      {"rightharpoondownplus", [&] { return arrow_piece(ams, 0x21CB, 716, R); }},
      {"leftharpoondownplus", [&] { return arrow_piece(main, 0x21CC, 716, L); }},
      {"rightharpoonplus", [&] { return arrow_piece(main, 0x21CC, 716, R); }},
      {"lefthook", [&] { return arrow_piece(main, 0x21AA, 522, L); }},
      {"righthook", [&] { return arrow_piece(main, 0x21A9, 522, R); }},
      {"leftmapsto", [&] { return arrow_piece(main, 0x21A6, 522, L); }},
      {"leftToFrom", [&] { return arrow_piece(ams, 0x21C4, 528, L); }},
      {"rightToFrom", [&] { return arrow_piece(ams, 0x21C4, 528, R); }},
      {"leftlinesegment", [&] { return arrow_piece(main, 0x21A6, 522, L); }},
      {"rightlinesegment", [&] { return arrow_piece(main, 0x21A6, 522, R, true); }},
      {"longequal", [&] { return arrow_piece(main, 0x003D, 334, L); }},
      {"twoheadleftarrow", [&] { return arrow_piece(ams, 0x219E, 334, L); }},
      {"twoheadrightarrow", [&] { return arrow_piece(ams, 0x21A0, 334, R); }},
      {"baraboveleftarrow", [&] { return arrow_piece(ams, 0x21C4, 901, L); }},
      {"rightarrowabovebar", [&] { return arrow_piece(ams, 0x21C4, 901, R); }},
      // \xleftequilibrium: the upper (right) harpoon short; \xrightequilibrium:
      // the lower (left) one.
      {"shortbaraboveleftharpoon", [&] { return with_short_harpoon(arrow_piece(main, 0x21CC, 716, L), true, L); }},
      {"shortrightharpoonabovebar", [&] { return with_short_harpoon(arrow_piece(main, 0x21CC, 716, R), true, R); }},
      {"baraboveshortleftharpoon", [&] { return with_short_harpoon(arrow_piece(main, 0x21CC, 716, L), false, L); }},
      {"rightharpoonaboveshortbar", [&] { return with_short_harpoon(arrow_piece(main, 0x21CC, 716, R), false, R); }},
      {"leftbrace", [&] { return turned_piece("Size1-Regular", '{', true, 548, true, L); }},
      {"midbrace", [&] { return turned_piece("Size1-Regular", '{', true, 548, true, C); }},
      {"rightbrace", [&] { return turned_piece("Size1-Regular", '{', true, 548, true, R); }},
      {"leftbraceunder", [&] { return turned_piece("Size1-Regular", '{', false, 548, true, L); }},
      {"midbraceunder", [&] { return turned_piece("Size1-Regular", '{', false, 548, true, C); }},
      {"rightbraceunder", [&] { return turned_piece("Size1-Regular", '{', false, 548, true, R); }},
      {"leftgroup", [&] { return turned_piece(main, 0x27EE, true, 342, false, L); }},
      {"rightgroup", [&] { return turned_piece(main, 0x27EE, true, 342, false, R); }},
      {"leftgroupunder", [&] { return turned_piece(main, 0x27EE, false, 342, false, L); }},
      {"rightgroupunder", [&] { return turned_piece(main, 0x27EE, false, 342, false, R); }},
      {"leftbracketover", [&] { return turned_piece("Size1-Regular", '[', true, 440, false, L); }},
      {"rightbracketover", [&] { return turned_piece("Size1-Regular", '[', true, 440, false, R); }},
      {"leftbracketunder", [&] { return turned_piece("Size1-Regular", '[', false, 410, false, L); }},
      {"rightbracketunder", [&] { return turned_piece("Size1-Regular", '[', false, 410, false, R); }},
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : specs) out.emplace_back(s.name, path_text(s.make()));
  return out;
}

void write_literal(std::ostream& os, const std::string& text) {
  constexpr std::size_t kLine = 96;
  if (text.empty()) {
    os << "\"\"";
    return;
  }
  for (std::size_t i = 0; i < text.size(); i += kLine) os << "\n     \"" << text.substr(i, kLine) << "\"";
}

std::string generate() {
  std::ostringstream os;
  os << "// Generated by generator/make_outline_data.cpp from the embedded math faces; do not edit.\n"
        "#include \"morvel-layout/outline_data.hpp\"\n\n"
        "#include <array>\n#include <utility>\n\n"
        "namespace morvel {\n\nnamespace {\n\n";
  const auto ps = pieces();
  os << "constexpr std::pair<std::string_view, std::string_view> kPieces[] = {\n";
  for (const auto& [name, text] : ps) {
    os << "    {\"" << name << "\",";
    write_literal(os, text);
    os << "},\n";
  }
  os << "};\n\n";

  // Wide accents: the i-th from Main (1) and the size faces (2 to 4).
  const double hat_w[4] = {1062, 2364, 2364, 2364}, hat_h[4] = {239, 300, 360, 420};
  const double tilde_w[4] = {600, 1033, 2339, 2340}, tilde_h[4] = {260, 286, 306, 312};
  const char* faces[4] = {"Size1-Regular", "Size2-Regular", "Size3-Regular", "Size4-Regular"};
  os << "constexpr std::array<std::array<std::string_view, 4>, 3> kWide = {{\n";
  for (int fam = 0; fam < 3; ++fam) {
    os << "    {{";
    for (int i = 0; i < 4; ++i) {
      Outline o = fam == 2 ? need(faces[i], 0x02DC) : need(faces[i], 0x02C6);
      const bool flip = fam == 1;  // the check is the hat upside down
      const std::string text =
          path_text(filling(std::move(o), fam == 2 ? tilde_w[i] : hat_w[i], fam == 2 ? tilde_h[i] : hat_h[i], flip));
      write_literal(os, text);
      os << (i < 3 ? "," : "");
    }
    os << "}},\n";
  }
  os << "}};\n\n";

  // \vec: the combining arrow, its top at 0 of a 714 deep box, centred in 471.
  Outline vec = need("Main-Regular", 0x20D7);
  const Box vb = bounds(vec);
  map_points(vec, [&](Pt& p) {
    p.x = p.x - vb.x0 + (471 - vb.w()) / 2;
    p.y = p.y + 714;
  });
  os << "constexpr std::string_view kVec =";
  write_literal(os, path_text(vec));
  os << ";\n\n";

  struct T {
    const char* name;
    std::uint32_t top, ext, bottom;
    int k1, k2;
  };
  const T templates[] = {
      {"lparen", 0x239B, 0x239C, 0x239D, 84, 92}, {"rparen", 0x239E, 0x239F, 0x23A0, 9, 144},
      {"lfloor", 0x23A2, 0x23A2, 0x23A3, 0, 0},   {"rfloor", 0x23A5, 0x23A5, 0x23A6, 0, 0},
      {"lceil", 0x23A1, 0x23A2, 0x23A2, 0, 0},    {"rceil", 0x23A4, 0x23A5, 0x23A5, 0, 0},
  };
  os << "constexpr std::pair<std::string_view, std::string_view> kTemplates[] = {\n";
  for (const T& t : templates) {
    os << "    {\"" << t.name << "\",";
    write_literal(os, tall_template(t.top, t.ext, t.bottom, t.k1, t.k2));
    os << "},\n";
  }
  os << "};\n\n}  // namespace\n\n";
  os << R"(std::optional<std::string_view> stretchy_piece_outline(std::string_view name) {
  for (const auto& [n, text] : kPieces)
    if (n == name) return text;
  return std::nullopt;
}

std::string_view wide_accent_outline(WideAccent family, int i) {
  if (i < 1 || i > 4) return {};
  return kWide[static_cast<std::size_t>(family)][static_cast<std::size_t>(i - 1)];
}

std::string_view vec_outline() { return kVec; }

std::optional<std::string_view> tall_delimiter_template(std::string_view name) {
  for (const auto& [n, text] : kTemplates)
    if (n == name) return text;
  return std::nullopt;
}

}  // namespace morvel
)";
  return os.str();
}

void probe() {
  const std::pair<const char*, std::uint32_t> list[] = {
      {"Main-Regular", 0x2190}, {"Main-Regular", 0x21A6}, {"Main-Regular", 0x21A9}, {"Main-Regular", 0x21CC},
      {"AMS-Regular", 0x21CB},  {"AMS-Regular", 0x21C4},  {"AMS-Regular", 0x219E},  {"Main-Regular", 0x27EE},
      {"Size1-Regular", '{'},   {"Size1-Regular", '['},   {"Main-Regular", 0x20D7}, {"Size1-Regular", 0x02C6},
      {"Size1-Regular", 0x02DC}, {"Size4-Regular", 0x239B}, {"Main-Regular", '='},
  };
  for (const auto& [f, cp] : list) {
    auto g = glyph(f, cp);
    if (!g) {
      std::printf("%s U+%04X missing\n", f, cp);
      continue;
    }
    const Box b = bounds(*g);
    std::printf("%s U+%04X contours %zu box x %.0f..%.0f y %.0f..%.0f\n", f, cp, g->size(), b.x0, b.x1, b.y0, b.y1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (FT_Init_FreeType(&g_library) != 0) return 2;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--probe") {
    probe();
    return 0;
  }
  if (args.size() == 2 && args[0] == "--check") {
    std::ifstream in(args[1], std::ios::binary);
    std::stringstream have;
    have << in.rdbuf();
    if (have.str() != generate()) {
      std::cerr << args[1] << " differs from what the generator writes; rerun it\n";
      return 1;
    }
    return 0;
  }
  if (args.size() == 1) {
    std::ofstream out(args[0], std::ios::binary);
    out << generate();
    return out ? 0 : 2;
  }
  std::cerr << "usage: make_outline_data <out.cpp> | --check <file> | --probe\n";
  return 2;
}
