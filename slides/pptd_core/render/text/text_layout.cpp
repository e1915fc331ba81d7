#include "pptd_core/render/text/text_layout.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/number.hpp"
#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/text/inline_math.hpp"
#include "pptd_core/render/text/line_boxes.hpp"
#include "pptd_core/render/text/line_breaking.hpp"
#include "pptd_core/render/text/rewrap.hpp"
#include "pptd_core/render/text/text_engine.hpp"

namespace pptd::render {

class BufferLineEngine : public LineLayoutEngine {
 public:
  BufferLineEngine(FontSystem& fonts, const RunAttrs& defaults, float size, float line_height)
      : fonts_(fonts), defaults_(defaults), size_(size), line_height_(line_height) {}

  std::shared_ptr<TextBuffer> make(const std::vector<TextSpan>& spans, float width, bool wrap) {
    auto b = unshaped(spans, width, wrap);
    b->shape(fonts_);
    return b;
  }

  std::vector<EngineLine> layout(const std::vector<TextSpan>& spans, float width, bool wrap) override {
    return build_lines(spans, width, wrap, nullptr);
  }
  std::vector<EngineLine> layout_lines(const std::vector<TextSpan>& spans, float width,
                                       const std::vector<std::uint64_t>& full) override {
    return build_lines(spans, width, false, &full);
  }

  // The lines of a buffer; those not in `full` (all when null) carry only an extent of
  // where they start, which is all the rewrap reads of them.
  std::vector<EngineLine> lines_of(const TextBuffer& buffer, const std::vector<std::uint64_t>* full = nullptr) {
    std::vector<EngineLine> out;
    out.reserve(buffer.layout_lines().size());
    for (std::size_t k = 0; k < buffer.layout_lines().size(); ++k) {
      const LayoutLine& kept = buffer.layout_lines()[k];
      EngineLine e;
      e.paragraph = kept.line_index;
      e.width = kept.width;
      const bool all = !full || std::binary_search(full->begin(), full->end(), std::uint64_t(kept.line_index));
      if (kept.released && !all) {
        e.glyphs.push_back({kept.released->least_start, kept.released->least_start, 0});
        out.push_back(std::move(e));
        continue;
      }
      // A released line is shaped again only when all its glyphs are wanted.
      std::optional<LayoutLine> again;
      if (kept.released) again = buffer.placed_line(fonts_, k);
      const LayoutLine& l = again ? *again : kept;
      if (all) {
        e.glyphs.reserve(l.glyphs.size());
        for (const LayoutGlyph& g : l.glyphs) e.glyphs.push_back({g.start, g.end, g.w});
      } else if (!l.glyphs.empty()) {
        std::uint32_t start = l.glyphs.front().start;
        for (const LayoutGlyph& g : l.glyphs) start = std::min(start, g.start);
        e.glyphs.push_back({start, start, 0});
      }
      out.push_back(std::move(e));
    }
    return out;
  }

  // Asked for only when the rewrap rebuilds the text; a layout made before is released
  // before the new one is built (a long text holds megabytes of glyphs in each).
  std::vector<EngineLine> build_lines(const std::vector<TextSpan>& spans, float width, bool wrap,
                                      const std::vector<std::uint64_t>* full) {
    ++calls;
    last.reset();
    last = make(spans, width, wrap);
    return lines_of(*last, full);
  }

  std::shared_ptr<TextBuffer> unshaped(const std::vector<TextSpan>& spans, float width, bool wrap) const {
    auto b = std::make_shared<TextBuffer>(size_, line_height_);
    b->set_release_long_lines(true);
    b->set_width(width);
    b->set_wrap(wrap ? Wrap::word_or_glyph : Wrap::none);
    b->set_spans(spans, defaults_);
    return b;
  }

  // Lines of a measuring pass, as lines_of gives them, without a laid-out buffer, and
  // (for `wrap_width`) the lines of the wrapped layout as lines_of(buffer, &none) gives them.
  std::vector<EngineLine> measured_lines(const TextBuffer& buffer, std::optional<float> wrap_width = std::nullopt,
                                         std::vector<EngineLine>* wrapped = nullptr) {
    Measurement measured = buffer.measure(fonts_, wrap_width);
    std::vector<EngineLine> out;
    out.reserve(measured.lines.size());
    for (MeasuredLine& m : measured.lines) {
      EngineLine e;
      e.paragraph = m.line_index;
      e.width = m.width;
      e.glyphs = std::move(m.glyphs);
      out.push_back(std::move(e));
    }
    if (wrapped) {
      wrapped->clear();
      wrapped->reserve(measured.wrapped.size());
      for (const WrappedLineStart& w : measured.wrapped) {
        EngineLine e;
        e.paragraph = w.line_index;
        if (w.start) e.glyphs.push_back({*w.start, *w.start, 0});
        wrapped->push_back(std::move(e));
      }
    }
    return out;
  }

  int calls = 0;
  std::shared_ptr<TextBuffer> last;

 private:
  FontSystem& fonts_;
  RunAttrs defaults_;
  float size_, line_height_;
};

namespace {

const std::string kLrm = "\xE2\x80\x8E";
const std::string kRlm = "\xE2\x80\x8F";

std::optional<float> parse_float_text(std::string_view s) {
  const std::string t = base::trimWhiteSpace(s);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

std::optional<float> css_px(const CssDeclarations& css, const std::string& property) {
  auto it = css.find(property);
  if (it == css.end()) return std::nullopt;
  std::string_view v = it->second;
  if (v.size() < 2 || v.substr(v.size() - 2) != "px") return std::nullopt;
  return parse_float_text(v.substr(0, v.size() - 2));
}

bool is_lowercase_char(char32_t c) {
  return (c >= U'a' && c <= U'z') || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

std::string to_upper(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toUpper().toUTF8String(out);
  return out;
}

// Pieces of a small-caps segment: (text, lowered) where lowered pieces are
// upper-cased and drawn smaller.
std::vector<std::pair<std::string, bool>> small_caps_pieces(std::string_view text) {
  std::vector<std::pair<std::string, bool>> pieces;
  for (char32_t c : base::decodeUtf8(text)) {
    const bool lower = is_lowercase_char(c);
    if (pieces.empty() || pieces.back().second != lower) pieces.push_back({"", lower});
    base::appendUtf8(pieces.back().first, c);
  }
  for (auto& [t, lower] : pieces)
    if (lower) t = to_upper(t);
  return pieces;
}

std::optional<std::string> quoted_marker(const CssDeclarations& css) {
  auto it = css.find("list-style-type");
  if (it != css.end()) {
    const std::string v = base::trimWhiteSpace(it->second);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front() && v.size() > 2)
      return v.substr(1, v.size() - 2);
  }
  return std::nullopt;
}

std::string marker_from_style(const CssDeclarations& css) { return quoted_marker(css).value_or("\xE2\x80\xA2"); }

bool right_to_left(const CssDeclarations& css) {
  auto it = css.find("direction");
  return it != css.end() && base::trimWhiteSpace(it->second) == "rtl";
}

bool marker_inside(const CssDeclarations& css) {
  auto it = css.find("list-style-position");
  return it != css.end() && base::trimWhiteSpace(it->second) == "inside";
}

struct Builder {
  RenderContext& ctx;
  const TextLayoutParams& params;
  std::vector<TextGroup> groups;
  std::uint64_t ol_counter = 0;
  std::vector<std::uint64_t> paragraph_in_group;

  LineHeightRule rule_for(const CssDeclarations& css) const {
    LineHeightRule r;
    r.element_px = params.line_height_px;
    r.factor = params.line_height_factor;
    auto it = css.find("line-height");
    if (it != css.end()) {
      if (auto px = css_px(css, "line-height")) {
        r.css_px = *px;
      } else if (auto m = parse_float_text(it->second)) {
        r.css_multiplier = *m;
      }
    }
    return r;
  }

  void add_spans(TextGroup& g, std::string_view text, const RunStyle& style, const LineHeightRule& rule,
                 const std::string& primary, const std::optional<std::string>& ea, std::optional<std::size_t> bg) {
    auto push = [&](std::string t, const std::string& family) {
      RunAttrs a = make_run_attrs(ctx, style, rule, family);
      if (bg) {
        a.metadata |= kMetaBackground;
        a.background_index = bg;
      }
      g.spans.push_back({std::move(t), std::move(a)});
    };
    if (!ea && !params.upright_cjk) {
      push(std::string(text), primary);
      return;
    }
    for (ScriptRun& r : split_cjk_runs(text)) {
      push(std::move(r.text), r.cjk && ea ? *ea : primary);
      if (r.cjk && params.upright_cjk) g.spans.back().attrs.metadata |= kMetaUpright;
    }
  }

  void paragraph(const MarkupParagraph& para) {
    const float ml = css_px_value(para.css, "margin-left"), mr = css_px_value(para.css, "margin-right");
    if (groups.empty() || std::fabs(ml - groups.back().margin_left) > 0.01f ||
        std::fabs(mr - groups.back().margin_right) > 0.01f) {
      groups.emplace_back();
      groups.back().margin_left = ml;
      groups.back().margin_right = mr;
    } else if (!groups.back().spans.empty()) {
      groups.back().spans.back().text += '\n';
    }
    TextGroup& g = groups.back();
    const std::uint64_t pi = g.paragraph_count;
    float m = params.margin_top;
    if (auto px = css_px(para.css, "margin-top")) m = std::max(*px, 0.0f);
    if (m > 0) g.paragraph_top_margins.emplace_back(pi, m);
    ++g.paragraph_count;
    std::uint8_t align = params.align;
    if (auto it = para.css.find("text-align"); it != para.css.end()) {
      const std::uint8_t a = parse_text_align(base::trimWhiteSpace(it->second));
      if (a != kAlignNone) align = a;
    }
    g.paragraph_aligns.emplace_back(pi, align);
    std::optional<Color> background;
    if (auto it = para.css.find("background-color"); it != para.css.end())
      background = parse_color(it->second, ctx.theme);
    g.paragraph_backgrounds.emplace_back(pi, background);
    const LineHeightRule rule = rule_for(para.css);
    bool empty = false;
    if (rule.css_px) {
      std::string joined;
      for (const TextRun& r : para.runs) joined += r.text;
      std::string stripped;
      for (char32_t c : base::decodeUtf8(joined))
        if (c != 0xA0) base::appendUtf8(stripped, c);
      empty = para.runs.empty() || base::trimWhiteSpace(stripped).empty();
    }
    double size = params.base.font_size;
    if (empty) {
      size = 0.01;
    } else if (!params.font_size_given) {
      double largest = 0;
      for (const TextRun& r : para.runs) largest = std::max(largest, r.style.font_size);
      if (largest > 0) size = largest;
    }
    RunStyle pstyle = params.base;
    pstyle.font_size = size;
    const RunAttrs P = make_run_attrs(ctx, pstyle, rule, params.base.font_family);
    FontSystem& fonts = text_font_system(ctx);
    if (auto face = fonts.query(P.family, P.weight, P.italic))
      g.paragraph_struts.push_back(make_strut(pi, *face, float(size), rule.at(size), P.weight));
    const std::size_t first_span = g.spans.size();
    // The mark sets the direction the engine lays the paragraph out in.
    const bool rtl = right_to_left(para.css);
    g.spans.push_back({rtl ? kRlm : kLrm, P});
    std::optional<std::string> marker;
    if (para.list_kind == ListKind::ul) marker = marker_from_style(para.css);
    // A numbered item may carry its own number as its marker text.
    if (para.list_kind == ListKind::ol) {
      const std::string counted = std::to_string(++ol_counter) + ".";
      marker = quoted_marker(para.css).value_or(counted);
    }
    // The marker in its own colour where the deck gives one.
    RunAttrs M = P;
    if (auto it = para.css.find("list-style-color"); marker && it != para.css.end()) {
      RunStyle mstyle = pstyle;
      mstyle.color = base::trimWhiteSpace(it->second);
      M = make_run_attrs(ctx, mstyle, rule, params.base.font_family);
    }
    // A marker inside the item starts its first line, and the text follows it.
    if (marker && marker_inside(para.css)) {
      if (marker->empty() || marker->back() != ' ') *marker += ' ';
      // Isolated, a right-to-left item's number reads as the other markers do ("1.").
      if (rtl) *marker = "\u2066" + marker->substr(0, marker->size() - 1) + "\u2069 ";
      g.spans.push_back({*marker, M});
    } else if (marker && rtl) {
      // Mirrored: the marker hangs right of the text, at most 3.6 beyond the box.
      const float limit = std::max(params.box_width - ml - mr, 1.0f);
      g.list_markers.push_back({M, *marker, pi, limit + mr + 3.6f, rule.at(size), true});
    } else if (marker) {
      g.list_markers.push_back({M, *marker, pi, -(ml + 3.6f), rule.at(size)});
    }
    for (const TextRun& run : para.runs) {
      RunStyle style = run.style;
      if (empty) style.font_size = 0.01;
      auto [primary, secondary] = split_family_list(style.font_family);
      std::optional<std::string> ea = secondary;
      if (!ea && primary == params.base.font_family) ea = params.ea_family;
      std::optional<std::size_t> bg;
      if (style.background) {
        if (auto c = parse_color(*style.background, ctx.theme)) {
          bg = g.span_backgrounds.size();
          g.span_backgrounds.push_back(*c);
        }
      }
      for (const MathSegment& seg : split_math_segments(run.text)) {
        if (seg.formula) {
          if (!layout_inline_math(ctx, g, style, primary, rule, bg, seg.text)) {
            RunAttrs a = make_run_attrs(ctx, style, rule, primary);
            if (bg) {
              a.metadata |= kMetaBackground;
              a.background_index = bg;
            }
            g.spans.push_back({"\\(" + seg.text + "\\)", a});
          }
          continue;
        }
        if (style.small_caps) {
          for (auto& [piece, lowered] : small_caps_pieces(seg.text)) {
            RunStyle ps = style;
            if (lowered) ps.font_size = style.font_size * 0.7;
            add_spans(g, piece, ps, rule, primary, ea, bg);
          }
        } else {
          add_spans(g, seg.text, style, rule, primary, ea, bg);
        }
      }
    }
    if (para.runs.empty()) g.spans.push_back({" ", P});
    g.paragraph_span_ranges.emplace_back(first_span, g.spans.size());
  }

  void layout_group(TextGroup& g, const RunAttrs& defaults) {
    FontSystem& fonts = text_font_system(ctx);
    const float lh = float(params.line_height_px ? *params.line_height_px
                                                 : params.base.font_size * params.line_height_factor);
    const float limit = std::max(params.box_width - g.margin_left - g.margin_right, 1.0f);
    BufferLineEngine engine(fonts, defaults, float(params.base.font_size), lh);
    // The rewrap's own breaks come from these very spans measured unwrapped, and so do
    // the engine's wrapped line starts they are checked against: the wrapped buffer is
    // built only when it is the layout kept, and a long text's two layouts are never
    // held at once.
    std::shared_ptr<TextBuffer> buffer;
    if (params.wrap) {
      {
        std::vector<EngineLine> lines;
        std::vector<EngineLine> measured =
            engine.measured_lines(*engine.unshaped(g.spans, std::max(limit, 0.0f), false), limit, &lines);
        const RewrapPlan plan = plan_rewrap(g, std::move(measured), limit);
        apply_rewrap(g, engine, limit, lines, plan);
      }
      buffer = engine.calls > 0 ? std::move(engine.last) : engine.make(g.spans, limit, true);
    } else {
      buffer = engine.make(g.spans, limit, false);
    }
    bool changed = false;
    for (const auto& [line, code] : g.paragraph_aligns)
      if (line < buffer->line_count() && code != kAlignNone) changed |= buffer->set_line_align(line, code);
    if (changed) buffer->shape(fonts);
    float top_margins = 0;
    for (const auto& [p, m] : g.paragraph_top_margins) top_margins += m;
    g.height = top_margins + build_line_boxes(fonts, g, *buffer, params.valign_middle);
    g.buffer = buffer;
    if (env_switch_set("PPTD_TEXT_DEBUG")) {
      const std::string out = text_group_debug_lines(params.element_id, g);
      std::fwrite(out.data(), 1, out.size(), stderr);
    }
  }
};

}  // namespace

float css_px_value(const CssDeclarations& css, const std::string& property) {
  return css_px(css, property).value_or(0.0f);
}

std::uint8_t parse_text_align(std::string_view w) {
  if (w == "left") return kAlignLeft;
  if (w == "right") return kAlignRight;
  if (w == "center") return kAlignCenter;
  if (w == "justify" || w == "distributed") return kAlignJustify;
  return kAlignNone;
}

namespace {
// Display notation of a float: "24", "1.5".
std::string display_float(float v) {
  std::string s = debug_float(v);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}
}  // namespace

std::string text_group_debug_lines(const std::string& element_id, const TextGroup& g) {
  std::string out = "  element=" + element_id + " grp ml=" + display_float(g.margin_left) + " extras=[";
  for (std::size_t i = 0; i < g.paragraph_top_margins.size(); ++i)
    out += (i ? ", (" : "(") + std::to_string(g.paragraph_top_margins[i].first) + ", " +
           debug_float(g.paragraph_top_margins[i].second) + ")";
  out += "]\n";
  if (g.buffer) {
    for (const LayoutLine& l : g.buffer->layout_lines()) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " top=%.1f h=%.1f w=%.1f\n", double(l.top), double(l.height), double(l.width));
            out += "  grp ml=" + display_float(g.margin_left) + " line=" + std::to_string(l.line_index) + buf;
    }
  }
  return out;
}

namespace {

// `release`, when given, is the paragraphs of `params`, let go once their spans are built.
std::vector<TextGroup> layout_text(RenderContext& context, const TextLayoutParams& params,
                                   std::vector<MarkupParagraph>* release) {
  Builder b{context, params, {}, 0, {}};
  LineHeightRule element_rule;
  element_rule.element_px = params.line_height_px;
  element_rule.factor = params.line_height_factor;
  const RunAttrs defaults = make_run_attrs(context, params.base, element_rule, params.base.font_family);
  for (const MarkupParagraph& p : params.paragraphs) b.paragraph(p);
  if (release) std::vector<MarkupParagraph>().swap(*release);
  for (TextGroup& g : b.groups) b.layout_group(g, defaults);
  return std::move(b.groups);
}

}  // namespace

std::vector<TextGroup> layout_text_element(RenderContext& context, const TextLayoutParams& params) {
  return layout_text(context, params, nullptr);
}

std::vector<TextGroup> layout_text_element(RenderContext& context, TextLayoutParams&& params) {
  return layout_text(context, params, &params.paragraphs);
}

}  // namespace pptd::render
