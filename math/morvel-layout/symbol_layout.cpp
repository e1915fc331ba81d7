// Symbol boxes and the small helpers shared by the construct layouts.
#include <algorithm>
#include <cmath>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/constructs.hpp"

namespace morvel {

namespace {
constexpr FontId kAms = 0, kMainRegular = 7, kMathItalic = 9, kSize1 = 14, kSize2 = 15, kCjkRegular = 19;

bool is_fallback_face(FontId f) { return f >= 19 && f <= 21; }

// Two circles and a rule between them (U+22B6, U+22B7).
std::vector<PathCommand> circle_path(double cx, double cy, double r) {
  const double k = 0.5523 * r;
  return {PathCommand::move(cx + r, cy),
          PathCommand::cubic(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
          PathCommand::cubic(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
          PathCommand::cubic(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
          PathCommand::cubic(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
          PathCommand::closed()};
}
}  // namespace

FontId symbol_font(std::string_view name, std::uint32_t cp, bool text_mode) {
  const auto info = lookup_symbol(text_mode ? Mode::text : Mode::math, name);
  if (info && info->ams) return kAms;
  if (text_mode) return kMainRegular;
  const bool ascii_letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  const bool greek_small = cp >= 0x3B1 && cp <= 0x3C9;
  const bool variant = cp == 0x3D1 || cp == 0x3D5 || cp == 0x3D6 || cp == 0x3F1 || cp == 0x3F5;
  return ascii_letter || greek_small || variant ? kMathItalic : kMainRegular;
}

double is_wide_char(std::uint32_t cp) {
  static constexpr std::pair<std::uint32_t, std::uint32_t> kWide[] = {
      {0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},   {0xF900, 0xFAFF}, {0xAC00, 0xD7AF},
      {0xFF01, 0xFF60}, {0xFFE0, 0xFFEE}, {0x1F000, 0x1FAFF}, {0x2700, 0x27BF}, {0x2600, 0x26FF}, {0x2B00, 0x2BFF},
  };
  for (const auto& [lo, hi] : kWide)
    if (cp >= lo && cp <= hi) return 1.0;
  return 0.5;
}

GlyphSize fallback_glyph_metrics(std::uint32_t cp, MathStyle style) {
  const FontParams& p = font_params(style);
  if (is_wide_char(cp) >= 0.99) {
    const double k = cp >= 0x1F000 && cp <= 0x1FAFF ? 0.74 : 0.92;
    return {1.0, std::max(k * p.quad, p.xHeight), 0};
  }
  return {0.5, p.xHeight, 0};
}

std::uint8_t class_from_name(std::string_view name) {
  static constexpr std::string_view kNames[8] = {"mord", "mop", "mbin", "mrel", "mopen", "mclose", "mpunct", "minner"};
  for (std::uint8_t i = 0; i < 8; ++i)
    if (name == kNames[i]) return i;
  return 0;
}

std::optional<LayoutBox> white_circle_glyph(std::string_view name, bool text_mode, const LayoutOptions& options,
                                            FontId face) {
  if (text_mode || name != "\u25CB") return std::nullopt;
  const auto info = lookup_symbol(Mode::math, name);
  if (!info) return std::nullopt;
  const std::uint32_t cp = info->code_point;
  std::optional<CharMetrics> m;
  FontId chosen = face;
  if (face < kKatexFaceCount) m = char_metrics(face, cp);
  if (!m) {
    chosen = info->ams ? kAms : kMainRegular;
    m = char_metrics(chosen, cp);
  }
  if (!m) return std::nullopt;
  const double w = m->italic + m->width, h = m->height, d = m->depth;
  if (w <= 0 || h + d <= 0) return std::nullopt;
  const double f = std::min(0.77778 / w, 0.675 / (h + d));
  LayoutBox glyph = glyph_box(cp, chosen, w, h, d, options.color);
  LayoutBox scaled = scaled_box(std::move(glyph), f, options.color);
  LayoutBox raised =
      make_box(boxes::Raise{OptBox(std::move(scaled)), 0.3375 - (h - d) * f / 2}, w * f, 0.675, 0, options.color);
  const double t = std::max((0.77778 - w * f) / 2, 0.0);
  std::vector<LayoutBox> children;
  children.push_back(kern_box(t));
  children.push_back(std::move(raised));
  children.push_back(kern_box(t));
  return make_box(boxes::HBox{std::move(children)}, 2 * t + w * f, 0.675, 0, options.color);
}

LayoutBox origin_image_glyph(bool image, const LayoutOptions& options) {
  auto circle = [&](bool filled, double r) {
    return make_box(boxes::Path{circle_path(0.1125, -0.2625, r), filled}, 0.225, 0.375, 0, options.color);
  };
  LayoutBox rule = make_box(boxes::Rule{0.04, 0.2425}, 0.25, 0.375, 0, options.color);
  std::vector<LayoutBox> children;
  children.push_back(circle(image, image ? 0.1125 : 0.09375));
  children.push_back(std::move(rule));
  children.push_back(circle(!image, image ? 0.09375 : 0.1125));
  return make_box(boxes::HBox{std::move(children)}, 0.7, 0.375, 0, options.color);
}

LayoutBox layout_as_mathrm(const NodeList& nodes, const LayoutOptions& options) {
  if (nodes.empty()) return empty_box();
  NodeList body;
  body.reserve(nodes.size());
  for (const auto& n : nodes) body.push_back(copy_node(n));
  ParseNode group = make_node(nodes::OrdGroup{std::move(body), std::nullopt}, Mode::math);
  return layout_node(make_node(nodes::Font{"mathrm", NodeBox(std::move(group))}, Mode::math), options);
}

LayoutBox layout_symbol(std::string_view text, Mode mode, const LayoutOptions& options) {
  const bool text_mode = mode == Mode::text;
  const Color c = options.color;
  if (text == "\\textunderscore") return make_box(boxes::Rule{0.08, -0.31}, 0.65, 0, 0.31, c);
  if (text == "\\shortmid") {
    const double e = std::max(0.3375 - font_params(options.style).axisHeight, 0.0);
    return shortmid_bar(0.675 - e, e, 0.22222, options);
  }
  if (auto circle = white_circle_glyph(text, text_mode, options, kNoFont)) return std::move(*circle);

  const std::uint32_t cp = symbol_code_point(text, mode);
  if (cp == 0x2258 || cp == 0xE258) {
    std::vector<PathCommand> arc = {PathCommand::move(0.02, 0), PathCommand::cubic(0.18, -0.34, 0.64, -0.34, 0.8, 0)};
    boxes::Canvas canvas;
    canvas.children.push_back({OptBox(make_box(boxes::Path{std::move(arc), false}, 1.16, 0.36, 0, c)), 0, 0.36});
    canvas.rules.push_back({0.28, 0.48, 0.86, 0.055, false});
    canvas.rules.push_back({0.28, 0.68, 0.86, 0.055, false});
    return make_box(std::move(canvas), 1.16, 0.55, 0.24, c);
  }
  if (cp == 0x225E || cp == 0xE25E) {
    LayoutBox m = glyph_box('m', kMainRegular, 0.83334, 0.43056, 0, c);
    LayoutBox scaled = make_box(boxes::Scaled{OptBox(std::move(m)), 0.61}, 0.5083374, 0.2626416, 0, c);
    boxes::Canvas canvas;
    canvas.children.push_back({OptBox(std::move(scaled)), 0.2358313, 0.2826416});
    canvas.rules.push_back({0.06, 0.55, 0.86, 0.055, false});
    canvas.rules.push_back({0.06, 0.78, 0.86, 0.055, false});
    return make_box(std::move(canvas), 0.98, 0.56, 0.3, c);
  }
  if (cp == 0x22B6) return origin_image_glyph(false, options);
  if (cp == 0x22B7) return origin_image_glyph(true, options);

  const auto [alpha_face, plain] = math_alphanumeric_font(cp);
  if (alpha_face != kNoFont) {
    if (!is_fallback_face(alpha_face)) {
      if (auto m = char_metrics(alpha_face, plain)) {
        const double w = text_mode ? m->width : m->width + m->italic;
        return glyph_box(cp, alpha_face, w, m->height, m->depth, c);
      }
    }
    const GlyphSize g = fallback_glyph_metrics(cp, options.style);
    return glyph_box(cp, alpha_face, g.width, g.height, g.depth, c);
  }

  FontId face = symbol_font(text, cp, text_mode);
  auto m = char_metrics(face, cp);
  if (!m && !text_mode && face != kMathItalic) {
    if (auto mi = char_metrics(kMathItalic, cp)) {
      m = mi;
      face = kMathItalic;
    }
  }
  double w, h, d;
  if (m) {
    w = text_mode ? m->width : m->width + m->italic;
    h = m->height;
    d = m->depth;
  } else {
    std::optional<CharMetrics> sized;
    if (!text_mode) {
      sized = char_metrics(is_display_style(options.style) ? kSize2 : kSize1, cp);
      if (!sized) sized = char_metrics(kSize1, cp);
    }
    if (sized) {
      w = sized->width + sized->italic;
      h = sized->height;
      d = sized->depth;
    } else {
      const GlyphSize g = fallback_glyph_metrics(cp, options.style);
      w = g.width;
      h = g.height;
      d = g.depth;
    }
  }
  if (is_wide_char(cp) >= 0.99) face = kCjkRegular;
  return glyph_box(cp, face, w, h, d, c);
}

}  // namespace morvel
