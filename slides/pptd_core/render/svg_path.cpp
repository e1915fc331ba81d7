#include "pptd_core/render/svg_path.hpp"

#include <cctype>
#include <charconv>
#include <string>
#include <variant>
#include <vector>

#include "pptd_core/fonts/white_space.hpp"

namespace pptd::render {
namespace {

struct Token {
  bool is_command = false;
  char command = 0;
  float number = 0;
};

bool is_command_letter(char c) {
  switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': case 'C': case 'c':
    case 'S': case 's': case 'Q': case 'q': case 'T': case 't': case 'A': case 'a': case 'Z': case 'z':
      return true;
    default:
      return false;
  }
}

// Sign, digits with an optional fraction (at least one digit), optional exponent with digits.
std::optional<float> parse_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    if (exp == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes no leading '+'.
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  float v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, which finishing the path then refuses.
    return std::strtof(std::string(body).c_str(), nullptr);
  }
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
  return v;
}

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::string buf;
  auto flush = [&] {
    if (buf.empty()) return;
    if (auto v = parse_decimal(buf)) tokens.push_back({false, 0, *v});
    buf.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',') {
      flush();
    } else if (c == '+' || c == '-') {
      flush();
      buf.push_back(c);
    } else if (c == '.') {
      if (buf.find('.') != std::string::npos) flush();
      buf.push_back(c);
    } else if (c >= '0' && c <= '9') {
      buf.push_back(c);
    } else if (c == 'e' || c == 'E') {
      buf.push_back(c);
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) buf.push_back(text[++i]);
    } else if (is_command_letter(c)) {
      flush();
      tokens.push_back({true, c, 0});
    }
    // Anything else (other letters, bytes of non-ASCII characters) is ignored.
  }
  flush();
  return tokens;
}

int arity(char upper) {
  switch (upper) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    default: return 0;
  }
}

}  // namespace

std::optional<Path> finish_path(Path path) {
  if (path.verbs().size() < 2 || !path.is_finite()) return std::nullopt;
  return path;
}

std::optional<Path> parse_svg_path(std::string_view text) {
  const std::vector<Token> tokens = tokenize(text);
  Path path;
  Point cur, start, last_ctrl;
  char command = 0, previous = 0;
  std::size_t i = 0;
  while (i < tokens.size()) {
    if (tokens[i].is_command) {
      command = tokens[i].command;
      ++i;
      // Commands with numbers need at least one repetition right away; Z runs once.
      if (command != 'Z' && command != 'z') {
        if (i >= tokens.size() || tokens[i].is_command) return std::nullopt;
        continue;
      }
    } else if (command == 0 || command == 'Z' || command == 'z') {
      return std::nullopt;  // a number without a command, or after Z
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    const bool rel = command != upper;
    const int n = arity(upper);
    float a[7] = {};
    for (int k = 0; k < n; ++k) {
      if (i >= tokens.size() || tokens[i].is_command) return std::nullopt;
      a[k] = tokens[i++].number;
    }
    const Point base = rel ? cur : Point{};
    auto pt = [&](int k) { return Point{a[k] + base.x, a[k + 1] + base.y}; };
    switch (upper) {
      case 'M': {
        cur = start = pt(0);
        path.move_to(cur.x, cur.y);
        command = rel ? 'l' : 'L';
        break;
      }
      case 'L': cur = pt(0); path.line_to(cur.x, cur.y); break;
      case 'H': cur = {a[0] + base.x, cur.y}; path.line_to(cur.x, cur.y); break;
      case 'V': cur = {cur.x, a[0] + base.y}; path.line_to(cur.x, cur.y); break;
      case 'C': {
        const Point c1 = pt(0), c2 = pt(2), e = pt(4);
        path.cubic_to(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
        last_ctrl = c2, cur = e;
        break;
      }
      case 'S': {
        const Point c1 = (previous == 'C' || previous == 'S') ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
        const Point c2 = pt(0), e = pt(2);
        path.cubic_to(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
        last_ctrl = c2, cur = e;
        break;
      }
      case 'Q': {
        const Point c = pt(0), e = pt(2);
        path.quad_to(c.x, c.y, e.x, e.y);
        last_ctrl = c, cur = e;
        break;
      }
      case 'T': {
        const Point c = (previous == 'Q' || previous == 'T') ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
        const Point e = pt(0);
        path.quad_to(c.x, c.y, e.x, e.y);
        last_ctrl = c, cur = e;
        break;
      }
      case 'A': {
        const Point e = pt(5);
        append_svg_arc(path, a[3] != 0, a[4] != 0, cur.x, cur.y, a[0], a[1], a[2], e.x, e.y);
        cur = e;
        break;
      }
      case 'Z':
        path.close();
        cur = start;
        break;
    }
    previous = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
  }
  return finish_path(std::move(path));
}

std::optional<SizedPath> parse_sized_path(std::string_view text) {
  const std::size_t semi = text.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  const std::string_view head = text.substr(0, semi);
  const std::size_t comma = head.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view second = head.substr(comma + 1);
  if (const std::size_t more = second.find(','); more != std::string_view::npos) second = second.substr(0, more);
  auto number = [](std::string_view piece) -> std::optional<double> {
    const std::string_view t = trim_white_space(piece);
    if (t.empty()) return std::nullopt;
    std::string_view body = t[0] == '+' ? t.substr(1) : t;
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
    return v;
  };
  auto w = number(head.substr(0, comma));
  auto h = number(second);
  if (!w || !h) return std::nullopt;
  auto path = parse_svg_path(text.substr(semi + 1));
  if (!path) return std::nullopt;
  return SizedPath{*w, *h, std::move(*path)};
}

std::optional<PathAndSize> parse_path_and_size(std::string_view text) {
  if (auto sized = parse_sized_path(text)) {
    return PathAndSize{std::move(sized->path), std::pair{sized->width, sized->height}};
  }
  auto path = parse_svg_path(text);
  if (!path) return std::nullopt;
  return PathAndSize{std::move(*path), std::nullopt};
}

}  // namespace pptd::render
