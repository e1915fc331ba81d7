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

namespace {

// The Unicode line breaks of a text, one at a time.
class UnicodeBreaks {
 public:
  explicit UnicodeBreaks(std::string_view text) : size_(text.size()) {
    if (text.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    ut_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // Building an iterator loads its rules; a table asks once per cell, so each thread
    // keeps one built and clones it, which shares the rules.
    thread_local const std::unique_ptr<icu::BreakIterator> built = [] {
      UErrorCode s = U_ZERO_ERROR;
      std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), s));
      if (U_FAILURE(s)) b.reset();
      return b;
    }();
    if (U_SUCCESS(status) && built) {
      it_.reset(built->clone());
      if (it_) it_->setText(ut_, status);
    }
    status_ = status;
  }
  ~UnicodeBreaks() {
    it_.reset();
    if (ut_) utext_close(ut_);
  }
  UnicodeBreaks(const UnicodeBreaks&) = delete;
  UnicodeBreaks& operator=(const UnicodeBreaks&) = delete;

  std::optional<BreakOpportunity> next() {
    if (!it_) return std::nullopt;
    for (int32_t pos = it_->next(); U_SUCCESS(status_) && pos != icu::BreakIterator::DONE; pos = it_->next()) {
      if (pos <= 0 || static_cast<std::size_t>(pos) >= size_) continue;
      int32_t rule = it_->getRuleStatus();
      bool hard = rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT;
      return BreakOpportunity{static_cast<std::uint64_t>(pos), hard};
    }
    it_.reset();
    return std::nullopt;
  }

 private:
  std::size_t size_;
  UText* ut_ = nullptr;
  std::unique_ptr<icu::BreakIterator> it_;
  UErrorCode status_ = U_ZERO_ERROR;
};

// line_break_opportunities one at a time, from the first: the Unicode breaks merged with one after every
// space that has none, both ascending, so a long text's list is never made.
class Opportunities {
 public:
  explicit Opportunities(std::string_view text) : text_(text), uax_(text) {
    next_uax_ = uax_.next();
    find_space();
    advance();
  }
  const std::optional<BreakOpportunity>& current() const { return current_; }
  void advance() {
    while (space_ && next_uax_ && *space_ == next_uax_->position) find_space();  // the Unicode one stands
    if (next_uax_ && (!space_ || next_uax_->position < *space_)) {
      current_ = next_uax_;
      next_uax_ = uax_.next();
    } else if (space_) {
      current_ = BreakOpportunity{*space_, false};
      find_space();
    } else {
      current_.reset();
    }
  }

 private:
  void find_space() {
    space_.reset();
    for (; scan_ + 1 < text_.size(); ++scan_) {
      if (text_[scan_] == ' ') {
        space_ = ++scan_;
        return;
      }
    }
  }
  std::string_view text_;
  UnicodeBreaks uax_;
  std::optional<BreakOpportunity> next_uax_, current_;
  std::optional<std::uint64_t> space_;  // position after the next space
  std::size_t scan_ = 0;
};

// Opportunities read from a list.
class ListedOpportunities {
 public:
  explicit ListedOpportunities(std::span<const BreakOpportunity> list) : list_(list) { advance(); }
  const std::optional<BreakOpportunity>& current() const { return current_; }
  void advance() {
    if (i_ < list_.size()) {
      current_ = list_[i_++];
    } else {
      current_.reset();
    }
  }

 private:
  std::span<const BreakOpportunity> list_;
  std::size_t i_ = 0;
  std::optional<BreakOpportunity> current_;
};

}  // namespace

void for_each_unicode_line_break(std::string_view text, const std::function<void(const BreakOpportunity&)>& each) {
  UnicodeBreaks breaks(text);
  while (const auto o = breaks.next()) each(*o);
}

std::vector<BreakOpportunity> unicode_line_breaks(std::string_view text) {
  std::vector<BreakOpportunity> out;
  for_each_unicode_line_break(text, [&](const BreakOpportunity& o) { out.push_back(o); });
  return out;
}

std::vector<BreakOpportunity> line_break_opportunities(std::string_view text) {
  std::vector<BreakOpportunity> out;
  Opportunities ops(text);
  for (; ops.current(); ops.advance()) out.push_back(*ops.current());
  return out;
}

namespace {

template <typename Ops>
std::vector<std::uint64_t> greedy_breaks(std::string_view text, std::span<const GlyphExtent> extents, Ops& ops,
                                         float limit) {
  std::vector<std::uint64_t> breaks;
  LineWidths widths(extents, limit);
  std::uint64_t p = 0;
  // The last fitting opportunity of the line; 0 (never beyond a line start) for none.
  std::uint64_t candidate = 0;
  widths.start_line(0);
  auto new_line = [&](std::uint64_t x) {
    p = x;
    candidate = 0;
    widths.start_line(p);
  };
  // The start of the spaces that end at g (not before P); a run of spaces already
  // walked is not walked again, since the positions asked for only grow.
  std::uint64_t run_from = 0, run_to = 0;  // text[run_from, run_to) is spaces
  auto before_spaces = [&](std::uint64_t g) {
    std::uint64_t a = g;
    while (a > p && text[a - 1] == ' ') {
      if (a == run_to && run_from < run_to) {
        a = run_from;
        break;
      }
      --a;
    }
    a = std::max(a, p);
    if (a < g) run_from = a, run_to = g;
    return a;
  };
  auto choose = [&](std::uint64_t g, bool trim_spaces) -> std::uint64_t {
    if (candidate > p) return candidate;
    if (trim_spaces) {
      std::uint64_t a = g;
      while (a > p && text[a - 1] == ' ') --a;
      if (a < g && a > p && widths.fits_to(a)) return a;
    }
    if (auto x = widths.last_fitting_boundary(g)) return *x;
    return widths.smallest_end_after_start().value_or(g);
  };
  while (ops.current()) {
    const BreakOpportunity o = *ops.current();
    std::uint64_t g = o.position;
    if (g <= p) {
      ops.advance();
      continue;
    }
    if (o.mandatory) {
      new_line(g + 1);
      ops.advance();
      continue;
    }
    // Spaces at a break hang past the line's end, as every text engine lays them: only
    // what comes before them has to fit.
    if (widths.fits_to(before_spaces(g))) {
      candidate = g;
      ops.advance();
      continue;
    }
    std::uint64_t x = choose(g, true);
    breaks.push_back(x);
    new_line(x);
    if (!(g > p)) ops.advance();
  }
  const std::uint64_t e = text.size();
  while (!widths.fits_to(before_spaces(e))) {
    std::uint64_t x = choose(e, false);
    if (x <= p) break;  // cannot happen with x beyond P; keeps the loop finite regardless
    breaks.push_back(x);
    new_line(x);
  }
  return breaks;
}

}  // namespace

std::vector<std::uint64_t> greedy_line_breaks(std::string_view text, std::span<const GlyphExtent> extents,
                                              std::span<const BreakOpportunity> opportunities, float limit) {
  ListedOpportunities ops(opportunities);
  return greedy_breaks(text, extents, ops, limit);
}

std::vector<std::uint64_t> greedy_line_breaks(std::string_view text, std::span<const GlyphExtent> extents,
                                              float limit) {
  Opportunities ops(text);
  return greedy_breaks(text, extents, ops, limit);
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
  // The trailing spaces follow the last letter in the text; a right-to-left line has
  // them at its left end.
  std::optional<std::uint64_t> last_ink, trailing;
  for (const LineGlyph& g : glyphs)
    if (!is_space_glyph(g)) last_ink = std::max(last_ink.value_or(g.start), g.start);
  for (const LineGlyph& g : glyphs)
    if (is_space_glyph(g) && (!last_ink || g.start > *last_ink))
      trailing = std::min(trailing.value_or(g.start), g.start);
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
