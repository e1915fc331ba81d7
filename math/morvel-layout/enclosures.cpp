#include "morvel-layout/enclosures.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "morvel-layout/colors.hpp"
#include "morvel-layout/engine.hpp"

namespace morvel {

namespace {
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

// Unwraps one-node groups and styles down to a single character node.
bool is_single_character(const ParseNode& node) {
  const ParseNode* n = &node;
  for (;;) {
    if (const auto* g = n->get_if<nodes::OrdGroup>(); g && g->body.size() == 1) {
      n = &g->body.front();
    } else if (const auto* st = n->get_if<nodes::Styling>(); st && st->body.size() == 1) {
      n = &st->body.front();
    } else {
      break;
    }
  }
  return n->is<nodes::Atom>() || n->is<nodes::MathOrd>() || n->is<nodes::TextOrd>();
}
}  // namespace

LayoutBox layout_phase(const ParseNode& body_node, const LayoutOptions& options) {
  LayoutBox body = layout_node(body_node, options);
  const FontParams& fp = font_params(options.style);
  const double w = body.width, H = body.height, D = body.depth;
  const double lw = 0.6 / fp.ptPerEm, cl = 0.35 * fp.xHeight, ah = cl + lw + H + D;
  const double p = lw + ah / 2, t = w + p;
  const double u = std::max(std::floor(1000 * ah), 80.0), k = ah / u;
  const double xr = std::min(400000 * k, t), y0 = cl + lw + D;
  using P = PathCommand;
  std::vector<P> angle{P::move(xr, y0),
                       P::line(0, y0),
                       P::line(k * u / 2, y0 - k * u),
                       P::line(k * (u / 2 + 65), y0 - k * (u - 45)),
                       P::line(145 * k, y0 - 80 * k),
                       P::line(xr, y0 - 80 * k),
                       P::closed()};
  std::vector<LayoutBox> inner;
  inner.push_back(kern_box(p));
  inner.push_back(std::move(body));
  std::vector<LayoutBox> children;
  children.push_back(make_box(boxes::Path{std::move(angle), true}, t, H, y0, options.color));
  children.push_back(kern_box(-t));
  children.push_back(hbox_of(std::move(inner)));
  return make_box(boxes::HBox{std::move(children)}, t, H, y0, options.color);
}

LayoutBox layout_angl(const ParseNode& body_node, const LayoutOptions& options) {
  LayoutBox body = layout_node(body_node, options);
  const double w = std::max(body.width, 0.3), H = body.height, D = body.depth;
  std::vector<PathCommand> lines{PathCommand::move(0, -(H + 0.1)), PathCommand::line(w, -(H + 0.1)),
                                 PathCommand::line(w, D + 0.3)};
  return make_box(boxes::PathOverlay{std::move(lines), OptBox(std::move(body))}, w, H + 0.1, D, options.color);
}

LayoutBox layout_cancel(std::string_view name, const ParseNode& body_node, const LayoutOptions& options) {
  LayoutBox body = layout_node(body_node, options);
  const double w = body.width, H = body.height, D = body.depth, g = std::max(w, 0.01);
  double o = 0, t = 0;
  std::vector<PathCommand> lines;
  using P = PathCommand;
  if (name == "\\sout") {
    const double y = -font_params(options.style).xHeight / 2;
    lines = {P::move(0, y), P::line(g, y)};
  } else if (name == "\\cancel" || name == "\\bcancel" || name == "\\xcancel") {
    const bool single = is_single_character(body_node);
    o = single ? 0.2 : 0;
    t = single ? 0 : 0.2;
    if (name != "\\bcancel") lines.insert(lines.end(), {P::move(-t, D + o), P::line(g + t, -(H + o))});
    if (name != "\\cancel") lines.insert(lines.end(), {P::move(-t, -(H + o)), P::line(g + t, D + o)});
  }
  // The lines overshoot by t on both sides of the body; the body itself sits
  // at the box's origin so the box, the body and the lines agree.
  LayoutBox lines_box = make_box(boxes::Path{std::move(lines), false}, g + 2 * t, H + o, D + o, options.color);
  const double back = -(g + 2 * t);
  std::vector<LayoutBox> inner;
  inner.push_back(kern_box(back));
  inner.push_back(std::move(body));
  LayoutBox shifted = make_box(boxes::HBox{std::move(inner)}, w + back, std::max(H, 0.0), std::max(D, 0.0), kBlack);
  std::vector<LayoutBox> children;
  children.push_back(std::move(lines_box));
  children.push_back(std::move(shifted));
  return make_box(boxes::HBox{std::move(children)}, g, H, D, options.color);
}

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
        // Ten times the surrounding size is far beyond \\Huge; more only lets one
        // formula cover the page.
        constexpr double kLargest = 10;
        if (end == number.c_str() + number.size() && std::isfinite(n) && n > 0) {
          style.font_size = std::min(n * factor, kLargest);
        }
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
