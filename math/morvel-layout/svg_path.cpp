#include "morvel-layout/svg_path.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "morvel-layout/outline_data.hpp"
#include "morvel-layout/stretchy_shapes.hpp"

namespace morvel {

namespace {

struct Token {
  bool is_number = false;
  char letter = 0;
  double number = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (is_letter(c)) {
      out.push_back({false, c, 0});
      ++i;
      continue;
    }
    const bool starts_number = is_digit(c) || c == '.' || (c == '-' && i + 1 < n);
    if (!starts_number) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool dot = c == '.';
    ++i;
    while (i < n && (is_digit(text[i]) || (text[i] == '.' && !dot))) {
      if (text[i] == '.') dot = true;
      ++i;
    }
    std::string_view number = text.substr(start, i - start);
    const bool negative = number.front() == '-';
    std::string digits(negative ? number.substr(1) : number);
    if (digits.find_first_of("0123456789") == std::string::npos) continue;  // a lone "-" or "."
    // from_chars wants a digit on both sides of the point.
    if (digits.front() == '.') digits.insert(digits.begin(), '0');
    if (digits.back() == '.') digits.push_back('0');
    double value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) continue;
    out.push_back({true, 0, negative ? -value : value});
  }
  return out;
}

int argument_count(char command) {
  switch (command) {
    case 'M': case 'm': case 'L': case 'l': return 2;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'C': case 'c': return 6;
    case 'S': case 's': case 'Q': case 'q': return 4;
    default: return 0;
  }
}

bool is_path_command(char c) { return std::string_view("MmLlHhVvCcSsQqZz").find(c) != std::string_view::npos; }

char repeated(char previous) {
  switch (previous) {
    case 'M': return 'L';
    case 'm': return 'l';
    case 'Z': case 'z': return 'M';
    default: return previous;
  }
}

}  // namespace

std::vector<PathCommand> parse_svg_path(std::string_view text) {
  const std::vector<Token> tokens = tokenize(text);
  std::vector<PathCommand> out;
  double cx = 0, cy = 0, sx = 0, sy = 0;
  char previous = 'M';
  std::size_t i = 0;
  while (i < tokens.size()) {
    char command;
    if (tokens[i].is_number) {
      command = repeated(previous);
    } else {
      command = tokens[i].letter;
      ++i;
      if (!is_path_command(command)) {
        if (i < tokens.size()) ++i;  // arcs and unknown letters drop one token
        continue;
      }
    }
    double a[6] = {0, 0, 0, 0, 0, 0};
    for (int k = 0; k < argument_count(command); ++k) {
      if (i < tokens.size() && tokens[i].is_number) a[k] = tokens[i++].number;
    }
    const bool rel = command >= 'a';
    const double ox = rel ? cx : 0, oy = rel ? cy : 0;
    switch (command) {
      case 'M': case 'm':
        cx = ox + a[0];
        cy = oy + a[1];
        sx = cx;
        sy = cy;
        out.push_back(PathCommand::move(cx, cy));
        break;
      case 'L': case 'l':
        cx = ox + a[0];
        cy = oy + a[1];
        out.push_back(PathCommand::line(cx, cy));
        break;
      case 'H': case 'h':
        cx = ox + a[0];
        out.push_back(PathCommand::line(cx, cy));
        break;
      case 'V': case 'v':
        cy = oy + a[0];
        out.push_back(PathCommand::line(cx, cy));
        break;
      case 'C': case 'c':
        out.push_back(PathCommand::cubic(ox + a[0], oy + a[1], ox + a[2], oy + a[3], ox + a[4], oy + a[5]));
        cx = ox + a[4];
        cy = oy + a[5];
        break;
      case 'S': case 's':
        // The first control point is the current point, not a reflection.
        out.push_back(PathCommand::cubic(cx, cy, ox + a[0], oy + a[1], ox + a[2], oy + a[3]));
        cx = ox + a[2];
        cy = oy + a[3];
        break;
      case 'Q': case 'q':
        out.push_back(PathCommand::quad(ox + a[0], oy + a[1], ox + a[2], oy + a[3]));
        cx = ox + a[2];
        cy = oy + a[3];
        break;
      default:  // Z, z
        out.push_back(PathCommand::closed());
        cx = sx;
        cy = sy;
        break;
    }
    previous = command;
  }
  return out;
}

namespace {
struct Row {
  std::string_view label;
  std::array<std::string_view, 3> pieces;
  double min_width;
  int height;
  StretchyAlign align;
};
constexpr auto N = StretchyAlign::none;
constexpr auto L = StretchyAlign::x_min;
constexpr auto R = StretchyAlign::x_max;
constexpr Row kRows[] = {
    {"xmapsto", {"leftmapsto", "rightarrow"}, 1.5, 522, N},
    {"xtofrom", {"leftToFrom", "rightToFrom"}, 1.75, 528, N},
    {"overgroup", {"leftgroup", "rightgroup"}, 0.888, 342, N},
    {"overbrace", {"leftbrace", "midbrace", "rightbrace"}, 0.888, 548, N},
    {"xleftarrow", {"leftarrow"}, 1.469, 522, L},
    {"xLeftarrow", {"doubleleftarrow"}, 1.526, 560, L},
    {"xlongequal", {"longequal"}, 0.888, 334, L},
    {"undergroup", {"leftgroupunder", "rightgroupunder"}, 0.888, 342, N},
    {"underbrace", {"leftbraceunder", "midbraceunder", "rightbraceunder"}, 0.888, 548, N},
    {"xrightarrow", {"rightarrow"}, 1.469, 522, R},
    {"cdleftarrow", {"leftarrow"}, 3.0, 522, L},
    {"xRightarrow", {"doublerightarrow"}, 1.526, 560, R},
    {"cdlongequal", {"longequal"}, 3.0, 334, L},
    {"overbracket", {"leftbracketover", "rightbracketover"}, 1.6, 440, N},
    {"cdrightarrow", {"rightarrow"}, 3.0, 522, R},
    {"underbracket", {"leftbracketunder", "rightbracketunder"}, 1.6, 410, N},
    {"overleftarrow", {"leftarrow"}, 0.888, 522, L},
    {"overrightarrow", {"rightarrow"}, 0.888, 522, R},
    {"underleftarrow", {"leftarrow"}, 0.888, 522, L},
    {"overRightarrow", {"doublerightarrow"}, 0.888, 560, R},
    {"xleftharpoonup", {"leftharpoon"}, 0.888, 522, L},
    {"xhookleftarrow", {"leftarrow", "righthook"}, 1.08, 522, N},
    {"underrightarrow", {"rightarrow"}, 0.888, 522, R},
    {"overleftharpoon", {"leftharpoon"}, 0.888, 522, L},
    {"xrightharpoonup", {"rightharpoon"}, 0.888, 522, R},
    {"xleftrightarrow", {"leftarrow", "rightarrow"}, 1.75, 522, N},
    {"xLeftrightarrow", {"doubleleftarrow", "doublerightarrow"}, 1.75, 560, N},
    {"xhookrightarrow", {"lefthook", "rightarrow"}, 1.08, 522, N},
    {"overlinesegment", {"leftlinesegment", "rightlinesegment"}, 0.888, 522, N},
    {"xleftharpoondown", {"leftharpoondown"}, 0.888, 522, L},
    {"overrightharpoon", {"rightharpoon"}, 0.888, 522, R},
    {"xleftequilibrium", {"shortbaraboveleftharpoon", "shortrightharpoonabovebar"}, 1.75, 716, N},
    {"underlinesegment", {"leftlinesegment", "rightlinesegment"}, 0.888, 522, N},
    {"xrightleftarrows", {"baraboveleftarrow", "rightarrowabovebar"}, 1.75, 901, N},
    {"xrightharpoondown", {"rightharpoondown"}, 0.888, 522, R},
    {"xtwoheadleftarrow", {"twoheadleftarrow"}, 0.888, 334, L},
    {"xrightequilibrium", {"baraboveshortleftharpoon", "rightharpoonaboveshortbar"}, 1.75, 716, N},
    {"xtwoheadrightarrow", {"twoheadrightarrow"}, 0.888, 334, R},
    {"overleftrightarrow", {"leftarrow", "rightarrow"}, 0.888, 522, N},
    {"xrightleftharpoons", {"leftharpoondownplus", "rightharpoonplus"}, 1.75, 716, N},
    {"xleftrightharpoons", {"leftharpoonplus", "rightharpoondownplus"}, 1.75, 716, N},
    {"underleftrightarrow", {"leftarrow", "rightarrow"}, 0.888, 522, N},
};
static_assert(std::size(kRows) == 42);
}  // namespace

std::optional<StretchyData> stretchy_data(std::string_view label) {
  while (!label.empty() && label.front() == '\\') label.remove_prefix(1);
  for (const Row& r : kRows) {
    if (r.label != label) continue;
    StretchyData d;
    for (std::string_view p : r.pieces)
      if (!p.empty()) d.pieces.push_back(p);
    d.min_width = r.min_width;
    d.view_box_height = r.height;
    d.align = r.align;
    return d;
  }
  return std::nullopt;
}

namespace {
template <typename F>
void map_points(std::vector<PathCommand>& commands, F&& f) {
  for (PathCommand& c : commands)
    for (int k = 0; k + 1 < c.coordinate_count(); k += 2) f(c.v[k], c.v[k + 1]);
}
}  // namespace

namespace {
// The pieces read once, on first use, for the whole process.
const std::vector<PathCommand>* parsed_piece(std::string_view name) {
  static const auto* const pieces = [] {
    auto* m = new std::map<std::string, std::vector<PathCommand>, std::less<>>();
    for (const Row& r : kRows)
      for (std::string_view p : r.pieces)
        if (!p.empty() && !m->count(p))
          if (const auto text = stretchy_piece_outline(p)) m->emplace(std::string(p), parse_svg_path(*text));
    return m;
  }();
  const auto it = pieces->find(name);
  return it == pieces->end() ? nullptr : &it->second;
}
}  // namespace

std::optional<std::vector<PathCommand>> piece_path(std::string_view name, double s, double oy, double ox) {
  const std::vector<PathCommand>* parsed = parsed_piece(name);
  if (!parsed) return std::nullopt;
  std::vector<PathCommand> commands = *parsed;
  map_points(commands, [&](double& x, double& y) {
    x = ox + s * x;
    y = s * (y - oy);
  });
  return commands;
}

namespace {
constexpr double kParallel = 1e-12;
constexpr double kTiny = 1e-9;

// Flattened polygons of a path: curves become 16 straight steps.
std::vector<std::vector<std::pair<double, double>>> flatten(const std::vector<PathCommand>& commands) {
  std::vector<std::vector<std::pair<double, double>>> polygons;
  std::vector<std::pair<double, double>> current;
  double px = 0, py = 0, sx = 0, sy = 0;
  const auto end_polygon = [&] {
    if (!current.empty()) polygons.push_back(std::move(current));
    current.clear();
  };
  for (const PathCommand& c : commands) {
    switch (c.tag) {
      case PathCommand::move_to:
        end_polygon();
        px = sx = c.v[0];
        py = sy = c.v[1];
        current.emplace_back(px, py);
        break;
      case PathCommand::line_to:
        px = c.v[0];
        py = c.v[1];
        current.emplace_back(px, py);
        break;
      case PathCommand::cubic_to:
        for (int k = 1; k <= 16; ++k) {
          const double t = k / 16.0, u = 1 - t;
          const double x = u * u * u * px + 3 * u * u * t * c.v[0] + 3 * u * t * t * c.v[2] + t * t * t * c.v[4];
          const double y = u * u * u * py + 3 * u * u * t * c.v[1] + 3 * u * t * t * c.v[3] + t * t * t * c.v[5];
          current.emplace_back(x, y);
        }
        px = c.v[4];
        py = c.v[5];
        break;
      case PathCommand::quad_to:
        for (int k = 1; k <= 16; ++k) {
          const double t = k / 16.0, u = 1 - t;
          const double x = u * u * px + 2 * u * t * c.v[0] + t * t * c.v[2];
          const double y = u * u * py + 2 * u * t * c.v[1] + t * t * c.v[3];
          current.emplace_back(x, y);
        }
        px = c.v[2];
        py = c.v[3];
        break;
      case PathCommand::close:
        end_polygon();
        px = sx;
        py = sy;
        break;
    }
  }
  end_polygon();
  return polygons;
}

// Liang-Barsky: the visible parameter interval of one edge, if any.
std::optional<std::pair<double, double>> clip_edge(double x1, double y1, double x2, double y2, double x0, double xe,
                                                   double y0, double ye) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - x0, xe - x1, y1 - y0, ye - y1};
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 4; ++k) {
    if (std::abs(p[k]) < kParallel) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
  }
  if (t1 - t0 < kTiny) return std::nullopt;
  return std::make_pair(t0, t1);
}
}  // namespace

std::vector<PathCommand> clip_path(const std::vector<PathCommand>& commands, double x0, double x1, double y0,
                                   double y1) {
  const auto polygons = flatten(commands);
  std::size_t points = 0;
  for (const auto& polygon : polygons) points += polygon.size();
  std::vector<PathCommand> out;
  out.reserve(2 * points);
  for (const auto& polygon : polygons) {
    if (polygon.size() < 2) continue;
    bool started = false;
    double lx = 0, ly = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const auto [ax, ay] = polygon[i];
      const auto [bx, by] = polygon[(i + 1) % polygon.size()];
      const auto t = clip_edge(ax, ay, bx, by, x0, x1, y0, y1);
      if (!t) continue;
      const double sx = ax + t->first * (bx - ax), sy = ay + t->first * (by - ay);
      const double ex = ax + t->second * (bx - ax), ey = ay + t->second * (by - ay);
      if (!started) {
        out.push_back(PathCommand::move(sx, sy));
        started = true;
      } else if (std::abs(sx - lx) > kTiny || std::abs(sy - ly) > kTiny) {
        out.push_back(PathCommand::line(sx, sy));
      }
      out.push_back(PathCommand::line(ex, ey));
      lx = ex;
      ly = ey;
    }
  }
  return out;
}

void append_path(std::vector<PathCommand>& a, std::vector<PathCommand>&& b) {
  if (a.empty()) {
    a = std::move(b);
    b.clear();
    return;
  }
  a.insert(a.end(), b.begin(), b.end());
  b.clear();
}

void scale_path_units(std::vector<PathCommand>& commands) {
  map_points(commands, [](double& x, double& y) {
    x *= 0.001;
    y *= 0.001;
  });
}

void fit_path_height(std::vector<PathCommand>& commands, int view_box_height, double h, double d) {
  const double k = view_box_height > 0 ? (h + d) / (view_box_height / 1000.0) : 1.0;
  map_points(commands, [&](double&, double& y) { y = y * k - h; });
}

std::vector<PathCommand> parse_scaled_path(std::string_view text, double view_box_width, double view_box_height,
                                           double width, double height) {
  std::vector<PathCommand> commands = parse_svg_path(text);
  map_points(commands, [&](double& x, double& y) {
    x *= width / view_box_width;
    y *= height / view_box_height;
  });
  return commands;
}

std::vector<PathCommand> group_brace_path(bool over, double W) {
  struct K { double b, c, d, e, f, g, h, l, m; };
  const K k = over ? K{0.08, 0.061, 0, 0.219, 0.2612, 0.257, 0.259, 0.26, 0.2294}
                   : K{0.262, 0.281, 0.342, 0.123, 0.0808, 0.085, 0.083, 0.082, 0.1126};
  const double o = std::min(W / 2, 0.435), r = o / 435;
  using P = PathCommand;
  return {
      P::move(o, k.b),
      P::cubic(64 * r, k.b, 168.3 * r, k.m, 21 * r, k.l),
      P::cubic(15.1 * r, k.f, 3 * r, k.l, 3 * r, k.l),
      P::cubic(r, k.l, 0, k.h, 0, k.g),
      P::line(0, k.e),
      P::cubic(76 * r, k.c, 257 * r, k.d, o, k.d),
      P::line(W - o, k.d),
      P::cubic(W - 257 * r, k.d, W - 76 * r, k.c, W, k.e),
      P::line(W, k.g),
      P::cubic(W, k.h, W - r, k.l, W - 3 * r, k.l),
      P::cubic(W - 3 * r, k.l, W - 15.1 * r, k.f, W - 21 * r, k.l),
      P::cubic(W - 168.3 * r, k.m, W - 64 * r, k.b, W - o, k.b),
      P::closed(),
  };
}

std::vector<PathCommand> stroked_arrow_substitute(std::string_view name, double W) {
  using P = PathCommand;
  const double b = W - 0.105;
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const std::vector<P> left_arrow{P::move(0.105, -0.255), P::line(0, -0.15), P::line(0.105, -0.045),
                                  P::move(0, -0.15), P::line(W, -0.15)};
  if (is({"\\xleftarrow", "\\xLeftarrow", "\\overleftarrow", "\\underleftarrow"})) return left_arrow;
  if (is({"\\xhookleftarrow"})) {
    auto out = left_arrow;
    out.push_back(P::quad(W + 0.105, -0.15, W + 0.105, -0.045));
    return out;
  }
  if (is({"\\xhookrightarrow"}))
    return {P::move(-0.105, -0.255), P::quad(-0.105, -0.15, 0, -0.15), P::line(W, -0.15),
            P::move(b, -0.255),      P::line(W, -0.15),                 P::line(b, -0.045)};
  if (is({"\\xleftrightarrow", "\\xLeftrightarrow", "\\overleftrightarrow", "\\underleftrightarrow"})) {
    auto out = left_arrow;
    out.insert(out.end(), {P::move(b, -0.255), P::line(W, -0.15), P::line(b, -0.045)});
    return out;
  }
  if (is({"\\xlongequal"}))
    return {P::move(0, -0.19), P::line(W, -0.19), P::move(0, -0.11), P::line(W, -0.11)};
  if (is({"\\overlinesegment", "\\underlinesegment"})) return {P::move(0, -0.15), P::line(W, -0.15)};
  if (is({"\\xleftharpoonup", "\\xrightharpoonup", "\\xleftharpoondown", "\\xrightharpoondown"})) {
    const double barb = name.find("up") != std::string_view::npos ? -0.255 : -0.045;
    if (name.find("right") != std::string_view::npos)
      return {P::move(0, -0.15), P::line(W, -0.15), P::move(b, barb), P::line(W, -0.15)};
    return {P::move(0.105, barb), P::line(0, -0.15), P::line(W, -0.15)};
  }
  if (is({"\\xtofrom", "\\xrightleftarrows"}))
    return {P::move(0, -0.21),     P::line(W, -0.21),    P::move(b, -0.315), P::line(W, -0.21),
            P::line(b, -0.105),    P::move(W, -0.09),    P::line(0, -0.09),  P::move(0.105, -0.195),
            P::line(0, -0.09),     P::line(0.105, 0.015)};
  if (is({"\\xrightleftharpoons", "\\xleftrightharpoons"}))
    return {P::move(0, -0.21), P::line(W, -0.21), P::move(b, -0.315), P::line(W, -0.21),
            P::move(W, -0.09), P::line(0, -0.09), P::move(0.105, 0.015), P::line(0, -0.09)};
  return {P::move(0, -0.15), P::line(W, -0.15), P::move(b, -0.255), P::line(W, -0.15), P::line(b, -0.045)};
}

std::vector<PathCommand> stroked_arrow_path(std::string_view name, double W) {
  if (auto shape = stretchy_shape(name, W)) return std::move(shape->first);
  return stroked_arrow_substitute(name, W);
}

}  // namespace morvel
