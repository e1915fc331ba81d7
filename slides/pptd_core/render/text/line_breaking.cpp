#include "pptd_core/render/text/line_breaking.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <cstdio>

#include "pptd_core/document/yaml_debug.hpp"

namespace pptd::render {
namespace {

bool fits(float w, float limit) { return w <= limit; }  // NaN never fits

// W(P, b) over the extents, summed in list order from -0.0 and restarted at
// every line start, extended lazily so a line costs what it holds.
class LineWidths {
 public:
  LineWidths(std::span<const GlyphExtent> extents, float limit) : extents_(extents), limit_(limit) {
    monotone_ = std::all_of(extents.begin(), extents.end(), [](const GlyphExtent& e) { return e.width >= 0; });
    block_max_end_.reserve(extents.size() / kBlock + 1);
    std::uint32_t m = 0;
    for (std::size_t k = 0; k < extents.size(); ++k) {
      if (k % kBlock == 0) block_max_end_.push_back(m);
      m = std::max(m, extents[k].end);
    }
    if (extents.size() % kBlock == 0) block_max_end_.push_back(m);
  }

  void start_line(std::uint64_t p) {
    p_ = p;
    base_ = first_at_or_after(p);
    prefix_.assign(1, -0.0f);
  }

  // Index of the first extent whose start is >= b.
  std::size_t first_at_or_after(std::uint64_t b) const {
    return static_cast<std::size_t>(
        std::lower_bound(extents_.begin(), extents_.end(), b,
                         [](const GlyphExtent& e, std::uint64_t v) { return e.start < v; }) -
        extents_.begin());
  }

  bool fits_to(std::uint64_t b) {
    if (b <= p_) return fits(-0.0f, limit_);
    std::size_t idx = first_at_or_after(b);
    if (idx <= base_) return fits(-0.0f, limit_);
    std::size_t need = idx - base_;
    while (prefix_.size() <= need) {
      // With non-negative widths nothing beyond an overflowing sum can fit.
      if (monotone_ && !fits(prefix_.back(), limit_)) return false;
      prefix_.push_back(prefix_.back() + extents_[base_ + prefix_.size() - 1].width);
    }
    return fits(prefix_[need], limit_);
  }

  // Rule: the last visited glyph start or end strictly between P and g that fits.
  std::optional<std::uint64_t> last_fitting_boundary(std::uint64_t g) {
    std::size_t hi = first_at_or_after(g);
    std::optional<std::uint64_t> best;
    for (std::size_t k = base_; k < hi; ++k) {
      const GlyphExtent& e = extents_[k];
      bool start_ok = e.start > p_ && e.start < g && fits_to(e.start);
      if (monotone_ && e.start > p_ && !start_ok && e.start < g) break;  // later values only grow
      if (start_ok) best = e.start;
      if (e.end > p_ && e.end < g && fits_to(e.end)) best = e.end;
    }
    if (best) return best;
    // Glyphs starting before P whose end lies past it (a line that began inside a cluster).
    if (max_end_before(base_) > p_) {
      for (std::size_t k = base_; k-- > 0;) {
        const GlyphExtent& e = extents_[k];
        if (e.end > p_ && e.end < g && fits_to(e.end)) return e.end;
        if (max_end_before(k) <= p_) break;
      }
    }
    return std::nullopt;
  }

  std::optional<std::uint64_t> smallest_end_after_start() const {
    std::optional<std::uint64_t> best;
    for (std::size_t k = base_; k < extents_.size(); ++k) {
      const GlyphExtent& e = extents_[k];
      if (best && e.start >= *best) break;  // ends are beyond starts
      if (e.end > p_ && (!best || e.end < *best)) best = e.end;
    }
    if (max_end_before(base_) > p_) {
      for (std::size_t k = base_; k-- > 0;) {
        const GlyphExtent& e = extents_[k];
        if (e.end > p_ && (!best || e.end < *best)) best = e.end;
        if (max_end_before(k) <= p_) break;
      }
    }
    return best;
  }

 private:
  std::span<const GlyphExtent> extents_;
  float limit_;
  bool monotone_ = true;
  // The largest end among extents [0, k), from a maximum kept per block of extents
  // rather than per extent: a long text has one extent a glyph.
  std::uint32_t max_end_before(std::size_t k) const {
    std::uint32_t m = block_max_end_[k / kBlock];
    for (std::size_t i = k - k % kBlock; i < k; ++i) m = std::max(m, extents_[i].end);
    return m;
  }
  static constexpr std::size_t kBlock = 64;
  std::vector<std::uint32_t> block_max_end_;  // [b]: largest end among extents [0, b * kBlock)
  std::uint64_t p_ = 0;
  std::size_t base_ = 0;
  std::vector<float> prefix_;
};

std::string float_debug(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  float a = std::fabs(v);
  bool sci = a != 0 && (a < 1e-4f || a >= 1e16f);
  auto r = std::to_chars(buf, buf + sizeof buf, v, sci ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (sci) {
    std::size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    return mant + "e" + (neg ? "-" : "") + exp;
  }
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

template <typename T, typename F>
std::string bracketed(std::span<const T> items, F each) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += each(items[i]);
  }
  return out + "]";
}

std::vector<std::uint64_t> normalized_starts(std::string_view text, std::span<const std::uint64_t> starts) {
  std::vector<std::uint64_t> out;
  out.reserve(starts.size());
  for (std::uint64_t s : starts) {
    while (s < text.size() && text[s] == ' ') ++s;
    if (out.empty() || out.back() != s) out.push_back(s);
  }
  return out;
}

}  // namespace

void for_each_unicode_line_break(std::string_view text, const std::function<void(const BreakOpportunity&)>& each) {
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  // Building an iterator loads its rules; a table asks once per cell, so each thread
  // keeps one built and clones it, which shares the rules.
  thread_local const std::unique_ptr<icu::BreakIterator> built = [] {
    UErrorCode s = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), s));
    if (U_FAILURE(s)) b.reset();
    return b;
  }();
  std::unique_ptr<icu::BreakIterator> it(built ? built->clone() : nullptr);
  if (U_SUCCESS(status) && it) {
    it->setText(ut, status);
    for (int32_t pos = it->next(); U_SUCCESS(status) && pos != icu::BreakIterator::DONE; pos = it->next()) {
      if (pos <= 0 || static_cast<std::size_t>(pos) >= text.size()) continue;
      int32_t rule = it->getRuleStatus();
      bool hard = rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT;
      each({static_cast<std::uint64_t>(pos), hard});
    }
  }
  utext_close(ut);
}

std::vector<BreakOpportunity> unicode_line_breaks(std::string_view text) {
  std::vector<BreakOpportunity> out;
  for_each_unicode_line_break(text, [&](const BreakOpportunity& o) { out.push_back(o); });
  return out;
}

std::vector<BreakOpportunity> line_break_opportunities(std::string_view text) {
  std::vector<BreakOpportunity> out = unicode_line_breaks(text);
  // The Unicode ones come in ascending order; they are looked up where they are rather
  // than in a copy.
  const std::size_t uax = out.size();
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != ' ') continue;
    const auto end = out.begin() + static_cast<std::ptrdiff_t>(uax);
    const auto at = std::lower_bound(out.begin(), end, i + 1,
                                     [](const BreakOpportunity& o, std::uint64_t p) { return o.position < p; });
    if (at != end && at->position == i + 1) continue;
    out.push_back({i + 1, false});
  }
  const auto by_position = [](const BreakOpportunity& a, const BreakOpportunity& b) { return a.position < b.position; };
  if (!std::is_sorted(out.begin(), out.end(), by_position)) std::stable_sort(out.begin(), out.end(), by_position);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::uint64_t> greedy_line_breaks(std::string_view text, std::span<const GlyphExtent> extents,
                                              std::span<const BreakOpportunity> opportunities, float limit) {
  std::vector<std::uint64_t> breaks;
  LineWidths widths(extents, limit);
  std::uint64_t p = 0;
  std::optional<std::uint64_t> candidate;
  widths.start_line(0);
  auto new_line = [&](std::uint64_t x) {
    p = x;
    candidate.reset();
    widths.start_line(p);
  };
  auto choose = [&](std::uint64_t g, bool trim_spaces) -> std::uint64_t {
    if (candidate && *candidate > p) return *candidate;
    if (trim_spaces) {
      std::uint64_t a = g;
      while (a > p && text[a - 1] == ' ') --a;
      if (a < g && a > p && widths.fits_to(a)) return a;
    }
    if (auto x = widths.last_fitting_boundary(g)) return *x;
    return widths.smallest_end_after_start().value_or(g);
  };
  std::size_t i = 0;
  while (i < opportunities.size()) {
    const BreakOpportunity& o = opportunities[i];
    std::uint64_t g = o.position;
    if (g <= p) {
      ++i;
      continue;
    }
    if (o.mandatory) {
      new_line(g + 1);
      ++i;
      continue;
    }
    if (widths.fits_to(g)) {
      candidate = g;
      ++i;
      continue;
    }
    std::uint64_t x = choose(g, true);
    breaks.push_back(x);
    new_line(x);
    if (!(g > p)) ++i;
  }
  const std::uint64_t e = text.size();
  while (!widths.fits_to(e)) {
    std::uint64_t x = choose(e, false);
    if (x <= p) break;  // cannot happen with x beyond P; keeps the loop finite regardless
    breaks.push_back(x);
    new_line(x);
  }
  return breaks;
}

bool line_starts_disagree(std::string_view text, std::span<const std::uint64_t> breaks,
                          std::span<const std::uint64_t> engine_starts) {
  std::vector<std::uint64_t> own{0};
  own.insert(own.end(), breaks.begin(), breaks.end());
  if (normalized_starts(text, own) != normalized_starts(text, engine_starts)) return true;
  for (std::uint64_t x : breaks) {
    if (x > 0 && x - 1 < text.size() && text[x - 1] == ' ') return true;
    if (x < text.size() && text[x] == ' ') return true;
  }
  return false;
}

std::optional<LineJustification> justify_line(std::string_view text, std::span<const LineGlyph> glyphs,
                                              float limit, float line_width) {
  auto is_space_glyph = [&](const LineGlyph& g) {
    if (g.start >= g.end || g.end > text.size()) return false;
    for (std::uint64_t b = g.start; b < g.end; ++b) {
      if (text[b] != ' ') return false;
    }
    return true;
  };
  std::optional<std::uint64_t> trailing;
  for (std::size_t k = glyphs.size(); k-- > 0;) {
    if (!is_space_glyph(glyphs[k])) break;
    trailing = glyphs[k].start;
  }
  std::size_t spaces = 0;
  for (const LineGlyph& g : glyphs) {
    if ((!trailing || g.start < *trailing) && is_space_glyph(g)) ++spaces;
  }
  float d = limit - line_width;
  if (spaces == 0 || !(d > 0.01f)) return std::nullopt;
  return LineJustification{d / static_cast<float>(spaces), trailing.value_or(UINT64_MAX)};
}

std::string rewrap_debug_line(std::size_t paragraph, float limit, std::string_view text,
                              std::span<const GlyphExtent> extents, std::span<const std::uint64_t> breaks,
                              std::span<const std::uint64_t> engine_starts) {
  auto number = [](std::uint64_t v) { return std::to_string(v); };
  std::string clusters = bracketed(extents, [](const GlyphExtent& e) {
    return "(" + std::to_string(e.start) + ", " + std::to_string(e.end) + ", " + float_debug(e.width) + ")";
  });
  char limit_text[64];
  std::snprintf(limit_text, sizeof limit_text, "%.2f", static_cast<double>(limit));
  return "rewrap pi=" + std::to_string(paragraph) + " limit=" + limit_text + " text=" + quoted_debug_string(text) +
         " clusters=" + clusters + " breaks=" + bracketed(breaks, number) +
         " engine_starts=" + bracketed(engine_starts, number) + "\n";
}

bool env_switch_set(const char* name) { return std::getenv(name) != nullptr; }

std::string debug_quote(std::string_view text) { return quoted_debug_string(text); }
std::string debug_float(float value) { return float_debug(value); }

}  // namespace pptd::render
