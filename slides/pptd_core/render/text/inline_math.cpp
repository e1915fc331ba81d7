#include "pptd_core/render/text/inline_math.hpp"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/unicode_text.hpp"
#include "morvel-font/font_metrics.hpp"
#include "morvel-font/symbols.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/text/text_engine.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {

std::vector<MathSegment> split_math_segments(std::string_view text) {
  std::vector<MathSegment> out;
  while (true) {
    const std::size_t open = text.find("\\(");
    if (open == std::string_view::npos) {
      if (!text.empty()) out.push_back({std::string(text), false});
      return out;
    }
    if (open > 0) out.push_back({std::string(text.substr(0, open)), false});
    const std::size_t close = text.find("\\)", open + 2);
    if (close == std::string_view::npos) {
      out.push_back({std::string(text.substr(open)), false});
      return out;
    }
    out.push_back({std::string(text.substr(open + 2, close - open - 2)), true});
    text = text.substr(close + 2);
  }
}

namespace {

struct Ink {
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

Ink ink_of(const std::vector<morvel::DisplayItem>& items) {
  Ink ink;
  for (const morvel::DisplayItem& item : items) {
    if (const auto* g = std::get_if<morvel::GlyphItem>(&item)) {
      morvel::FontId id = morvel::font_id_from_name(g->font_name);
      if (id == morvel::kNoFont) id = morvel::font_id_from_name("Main-Regular");
      const auto m = morvel::char_metrics(id, g->code_point).value_or(morvel::CharMetrics{});
      ink.add(g->x, g->y - m.height * g->size);
      ink.add(g->x + m.width * g->size, g->y + m.depth * g->size);
    } else if (const auto* l = std::get_if<morvel::LineItem>(&item)) {
      ink.add(l->x, l->y - l->thickness / 2);
      ink.add(l->x + l->width, l->y + l->thickness / 2);
    } else if (const auto* r = std::get_if<morvel::RectItem>(&item)) {
      ink.add(r->x, r->y);
      ink.add(r->x + r->width, r->y + r->height);
    } else if (const auto* p = std::get_if<morvel::PathItem>(&item)) {
      for (const morvel::PathCommand& c : p->commands) {
        for (int k = 0; k + 1 < c.coordinate_count(); k += 2) {
          if (std::fabs(c.v[k]) <= 50 && std::fabs(c.v[k + 1]) <= 50) ink.add(p->x + c.v[k], p->y + c.v[k + 1]);
        }
      }
    }
  }
  return ink;
}

void shift_items(std::vector<morvel::DisplayItem>& items, double dx, double dy) {
  for (morvel::DisplayItem& item : items) {
    std::visit(
        [&](auto& v) {
          v.x += dx;
          v.y += dy;
        },
        item);
  }
}

struct FlatFormula {
  std::vector<morvel::DisplayItem> items;
  double width = 0, height = 0, depth = 0;
};

// Parsing and layout recurse once per nesting level, a few kilobytes each (more
// under the sanitizers): a formula nested deeper than this, or one that defines
// macros (whose expansions may nest without braces), is laid out on a thread
// with a stack sized for the parser's full nesting limit.
constexpr int kShallowNesting = 24;
constexpr std::size_t kDeepStack = std::size_t{256} << 20;

bool may_nest_deeply(std::string_view src) {
  for (std::string_view definer : {"\\def", "\\gdef", "\\edef", "\\xdef", "\\let", "\\futurelet", "\\newcommand",
                                   "\\renewcommand", "\\providecommand", "\\global"})
    if (src.find(definer) != std::string_view::npos) return true;
  int depth = 0, deepest = 0;
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src[i] == '{' || src.compare(i, 6, "\\begin") == 0 || src.compare(i, 5, "\\left") == 0) {
      deepest = std::max(deepest, ++depth);
    } else if (src[i] == '}' || src.compare(i, 4, "\\end") == 0 || src.compare(i, 6, "\\right") == 0) {
      depth = std::max(depth - 1, 0);
    }
    // An escaped character (\{, \}, \\) is a symbol, not a group: it must not
    // cancel a brace that does nest.
    if (src[i] == '\\' && i + 1 < src.size() && !std::isalpha(static_cast<unsigned char>(src[i + 1]))) ++i;
  }
  return deepest > kShallowNesting;
}

// A warning quotes at most this much of a formula's source.
constexpr std::size_t kQuotedSource = 200;

std::string quoted_source(const std::string& src) {
  if (src.size() <= kQuotedSource) return src;
  std::size_t cut = kQuotedSource;
  while (cut > 0 && (static_cast<unsigned char>(src[cut]) & 0xC0) == 0x80) --cut;
  return src.substr(0, cut) + "…";
}

// Runs `work` on a thread of its own with a stack of `stack_size` bytes (only the
// pages it touches are ever committed); runs it here when no such thread starts.
void run_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_t thread;
  const bool ready = pthread_attr_init(&attr) == 0;
  const bool started = ready && pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                       pthread_create(
                           &thread, &attr,
                           [](void* arg) -> void* {
                             (*static_cast<const std::function<void()>*>(arg))();
                             return nullptr;
                           },
                           const_cast<std::function<void()>*>(&work)) == 0;
  if (ready) pthread_attr_destroy(&attr);
  if (started) {
    pthread_join(thread, nullptr);
  } else {
    work();
  }
}

std::optional<FlatFormula> flatten_formula_here(const std::string& src, morvel::Color color);

// Nothing when the formula does not parse, or would flatten into more items
// than any real formula has, or runs out of memory on the way: the caller
// then keeps its source text in the line, as for any formula it cannot show.
std::optional<FlatFormula> flatten_formula(const std::string& src, morvel::Color color) {
  if (!may_nest_deeply(src)) return flatten_formula_here(src, color);
  std::optional<FlatFormula> flat;
  run_with_stack(kDeepStack, [&] { flat = flatten_formula_here(src, color); });
  return flat;
}

std::optional<FlatFormula> flatten_formula_here(const std::string& src, morvel::Color color) {
  try {
    auto nodes = morvel::parse_formula(src);
    if (!nodes.ok()) {
      // Once per formula: a page is laid out more than once.
      warn_once("formula:" + src, "公式无法解析（" + nodes.error().message + "），按源码显示：" + quoted_source(src));
      return std::nullopt;
    }
    morvel::LayoutOptions options;
    options.style = morvel::kTextStyle;
    options.color = color;
    const morvel::LayoutBox box = morvel::layout_expression(*nodes, options);
    if (morvel::display_item_count(box) > morvel::kMaxDisplayItems) {
      log_warn(kTargetRender, "公式过于复杂（超过 65536 个绘制项），按源码显示");
      return std::nullopt;
    }
    FlatFormula flat;
    flat.width = box.width;
    flat.height = box.height;
    flat.depth = box.depth;
    morvel::FontNameCache names;
    morvel::to_display_list(box, flat.items, names, 0, box.height, 1);
    return flat;
  } catch (const std::bad_alloc&) {
    log_warn(kTargetRender, "公式内存不足，按源码显示");
    return std::nullopt;
  } catch (const std::length_error&) {
    log_warn(kTargetRender, "公式内存不足，按源码显示");
    return std::nullopt;
  }
}

bool starts_ends(const std::string& s, std::string_view m) {
  return s.size() >= m.size() && s.compare(0, m.size(), m) == 0 && s.compare(s.size() - m.size(), m.size(), m) == 0;
}

}  // namespace

bool layout_inline_math(RenderContext& context, TextGroup& group, const RunStyle& style, const std::string& primary,
                        const LineHeightRule& rule, std::optional<std::size_t> background, const std::string& source) {
  // 1. Colour.
  morvel::Color color{0.2f, 0.2f, 0.2f, 1};
  if (style.color) {
    if (auto c = parse_color(*style.color, context.theme)) color = {c->r, c->g, c->b, c->a};
  }
  // 2. Source without $ delimiters.
  std::string src = base::trimWhiteSpace(source);
  if (src.size() >= 4 && starts_ends(src, "$$")) {
    src = base::trimWhiteSpace(std::string_view(src).substr(2, src.size() - 4));
  } else if (src.size() >= 2 && starts_ends(src, "$")) {
    src = base::trimWhiteSpace(std::string_view(src).substr(1, src.size() - 2));
  }
  // 3-5. Parse, lay out, flatten.
  std::optional<FlatFormula> flat = flatten_formula(src, color);
  if (!flat) return false;
  double W = flat->width, H = flat->height, D = flat->depth;
  std::vector<morvel::DisplayItem>& items = flat->items;
  // 6-7. Grow the box over the ink.
  Ink ink = ink_of(items);
  if (!items.empty()) {
    if (ink.y0 < -0.001) {
      const double dy = -ink.y0;
      shift_items(items, 0, dy);
      H += dy;
      ink.y1 += dy;
    }
    if (ink.y1 > H + D + 0.001) D = ink.y1 - H;
    if (W < 0.01) {
      if (ink.x0 < -0.001) {
        const double dx = -ink.x0;
        shift_items(items, dx, 0);
        W += dx;
        ink.x1 += dx;
      }
      if (ink.x1 > W + 0.001) W = ink.x1;
    } else if (ink.x0 < -0.001) {
      W = std::max(W - ink.x0, ink.x1 - ink.x0);
      shift_items(items, -ink.x0, 0);
    }
  }
  // 8.
  if (items.empty() || !(W > 0)) return false;
  // 9-10.
  const bool tall = src.find("frac") != std::string::npos || src.find("binom") != std::string::npos;
  RunAttrs A = make_run_attrs(context, style, rule, primary);
  const std::string family = resolve_font_family(context.fonts, primary);
  FontSystem& fonts = text_font_system(context);
  double asc = 0.88, desc = 0.27;
  if (auto face = fonts.query(family, 400, false)) {
    if (auto m = fonts.metrics(*face)) {
      asc = m->ascender / std::max(m->units_per_em, 1.0f);
      desc = -m->descender / std::max(m->units_per_em, 1.0f);
    }
  }
  // 11-13.
  const double s = style.font_size;
  const double k = std::max(s, 1.0);
  const float width_px = float(W * k), ascent_px = float(H * k), depth_px = float(D * k);
  const double pad = tall ? 0.7 * s : 2.0;
  const double lh = rule.at(s);
  const double above = (lh + s * (asc - desc)) * 0.5 * 1.02, below = (lh - s * (asc - desc)) * 0.5 * 1.02;
  double s2 = s;
  if (ascent_px + pad > above || depth_px + pad > below) {
    s2 = std::max((ascent_px + pad + depth_px + pad) / std::max(asc + desc, 0.01), s);
    // The grown line has the face's share of its height above the baseline: a formula
    // taller than deep (\hat{\hat A}, x^{2^{2}}) needs more of it there, or its top is cut
    // on a first line.
    s2 = std::max(s2, (ascent_px + pad) / std::max(asc, 0.01));
    if (s2 > s) {
      A.font_size = float(s2);
      A.line_height = float((asc + desc) * s2 + 0.5);
    } else {
      s2 = s;
    }
  }
  // 14. Natural width of a lone U+FFFC.
  RunAttrs lone;
  lone.family = family;
  lone.font_size = float(s2);
  lone.line_height = float(std::max(s2, 1.0));
  TextBuffer probe(float(s2), float(std::max(s2, 1.0)));
  probe.set_spans({{"\xEF\xBF\xBC", lone}}, lone);
  probe.shape(fonts);
  const float N = probe.widest_line();
  // 15-16.
  A.letter_spacing = float((width_px + 8 - N) / s2);
  A.metadata |= kMetaMathPlaceholder;
  A.math_index = group.math_runs.size();
  if (background) {
    A.metadata |= kMetaBackground;
    A.background_index = background;
  }
  group.spans.push_back({"\xEF\xBF\xBC", A});
  MathRun run;
  run.items = std::move(items);
  run.width_em = W;
  run.ascent_em = H;
  run.depth_em = D;
  run.width_px = width_px;
  run.ascent_px = ascent_px;
  run.depth_px = depth_px;
  run.font_px = float(k);
  run.tall = tall;
  run.index = group.math_runs.size();
  group.math_runs.push_back(std::move(run));
  return true;
}

}  // namespace pptd::render
