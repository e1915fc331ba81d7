#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <tuple>

#include "base/utf.hpp"
#include "pptd_core/render/text/engine_internal.hpp"
#include "pptd_core/render/text/line_breaking.hpp"

namespace pptd::render {
namespace {

using engine::LoadedFace;

struct ShapedGlyph {
  FaceId face = 0;
  std::uint32_t glyph = 0;
  float advance = 0;
  float x_offset = 0, y_offset = 0;  // em
  std::uint32_t start = 0, end = 0;  // bytes of the line (a line is far below 4 GiB)
  std::uint32_t span = 0;
  std::uint8_t level = 0;
  bool space = false;  // white space that may hang at a line end
};

// A line's shaped glyphs. A deque: a long line's glyphs grow without being copied, and
// the ones laid out are let go from the front while the rest are still read.
using ShapedGlyphs = std::deque<ShapedGlyph>;

bool hanging_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t c = engine::next_code_point(s, pos);
    if (c != U' ' && c != U'\t' && c != 0x3000) return false;
  }
  return true;
}

// Faces of families looked up once per shaping pass.
class FaceChooser {
 public:
  explicit FaceChooser(FontSystem& fonts) : fonts_(fonts) {}
  std::optional<FaceId> primary(const RunAttrs& a) {
    auto key = std::make_tuple(a.family, a.weight, a.italic);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const std::optional<FaceId> id = fonts_.run_face(a.family, a.weight, a.italic);
    cache_.emplace(key, id);
    return id;
  }

 private:
  FontSystem& fonts_;
  std::map<std::tuple<std::string, std::uint16_t, bool>, std::optional<FaceId>> cache_;
};

// Bidi embedding level of every byte of the line; all 0 for left-to-right text.
std::vector<std::uint8_t> bidi_levels(const std::string& text, bool& rtl_paragraph) {
  std::vector<std::uint8_t> levels(text.size(), 0);
  rtl_paragraph = false;
  bool any_rtl = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = engine::next_code_point(text, pos);
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
        c == 0x202E || c == 0x2067) {
      any_rtl = true;
      break;
    }
  }
  if (!any_rtl) return levels;
  const std::u16string u16 = base::toUtf16(text);
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &status);
  if (U_FAILURE(status)) return levels;
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u16.data()), static_cast<int32_t>(u16.size()),
                UBIDI_DEFAULT_LTR, nullptr, &status);
  if (U_SUCCESS(status)) {
    rtl_paragraph = (ubidi_getParaLevel(bidi) & 1) != 0;
    std::size_t u = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t begin = pos;
      const char32_t c = engine::next_code_point(text, pos);
      const UBiDiLevel level = ubidi_getLevelAt(bidi, static_cast<int32_t>(u));
      for (std::size_t b = begin; b < pos; ++b) levels[b] = level;
      u += c > 0xFFFF ? 2 : 1;
    }
  }
  ubidi_close(bidi);
  return levels;
}

// Marks after a letter that are shaped together with it; more start a new piece.
constexpr std::size_t kMaxShapedClusterMarks = 32;

// Bytes of a run handed to the shaper at once, and how far before a window's end its
// kept glyphs stop, so the shaper saw enough of what follows them.
constexpr std::size_t kShapeWindowBytes = 32 * 1024;
constexpr std::size_t kShapeWindowMarginBytes = 1024;

struct Item {
  std::size_t begin = 0, end = 0, span = 0;
  std::uint8_t level = 0;
  FaceId face = 0;
  bool has_face = false;
};

constexpr std::uint32_t kOpenEnd = UINT32_MAX;

// Passes an item's glyphs on in logical order as soon as each one's end is known: the
// start of the first later glyph of the item that starts past it, else the item's end.
// Only the glyphs of the cluster being shaped wait, so a long run is never held whole.
template <typename Sink>
class GlyphEnds {
 public:
  GlyphEnds(const std::string& text, Sink& sink) : text_(text), sink_(sink) {}
  void add(ShapedGlyph g) {
    for (ShapedGlyph& o : open_)
      if (o.end == kOpenEnd && o.start < g.start) o.end = g.start;
    g.end = kOpenEnd;
    open_.push_back(g);
    flush();
  }
  void finish(std::size_t item_end) {
    for (ShapedGlyph& o : open_)
      if (o.end == kOpenEnd) o.end = std::uint32_t(item_end);
    flush();
  }

 private:
  void flush() {
    while (!open_.empty() && open_.front().end != kOpenEnd) {
      ShapedGlyph& g = open_.front();
      g.space = hanging_space(std::string_view(text_).substr(g.start, g.end - g.start));
      sink_(static_cast<const ShapedGlyph&>(g));
      open_.pop_front();
    }
  }
  const std::string& text_;
  Sink& sink_;
  std::deque<ShapedGlyph> open_;
};

template <typename Sink>
void shape_item(FontSystem& fonts, const TextBuffer::Line& line, const Item& item, Sink& sink) {
  const RunAttrs& attrs = line.spans[item.span].attrs;
  LoadedFace* face = item.has_face ? engine::loaded_face(fonts, item.face) : nullptr;
  const float size = attrs.font_size;
  const float spacing = attrs.letter_spacing ? *attrs.letter_spacing * size : 0.0f;
  if (!face) {
    // No face at all: keep the bytes with zero-width glyphs so offsets stay whole.
    for (std::size_t pos = item.begin; pos < item.end;) {
      const std::size_t b = pos;
      engine::next_code_point(line.text, pos);
      ShapedGlyph g;
      g.face = kNoFace;
      g.start = std::uint32_t(b);
      g.end = std::uint32_t(pos);
      g.span = std::uint32_t(item.span);
      g.level = item.level;
      g.advance = spacing;
      g.space = hanging_space(std::string_view(line.text).substr(b, pos - b));
      sink(static_cast<const ShapedGlyph&>(g));
    }
    return;
  }
  const float k = size / face->metrics.units_per_em;
  const bool rtl = (item.level & 1) != 0;
  GlyphEnds<Sink> ends(line.text, sink);
  hb_buffer_t* buf = hb_buffer_create();
  // A long run is shaped a window at a time, so the shaper's buffer stays small; each
  // window keeps its glyphs up to the last cluster the shaper marks safe to break
  // before, well clear of the window's end, and the next window starts there.
  for (std::size_t begin = item.begin; begin < item.end;) {
    std::size_t end = item.end;
    if (end - begin > kShapeWindowBytes) {
      end = begin + kShapeWindowBytes;
      while (end < item.end && (static_cast<unsigned char>(line.text[end]) & 0xC0) == 0x80) ++end;
    }
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, line.text.data(), static_cast<int>(line.text.size()), static_cast<unsigned>(begin),
                       static_cast<int>(end - begin));
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(face->hb, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::size_t cut = end;
    if (end < item.end) {
      // The largest cluster start none of whose glyphs is unsafe to break before.
      std::vector<std::uint32_t> unsafe;  // cluster starts the shaper marked
      for (unsigned i = 0; i < n; ++i)
        if (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) unsafe.push_back(info[i].cluster);
      std::sort(unsafe.begin(), unsafe.end());
      std::vector<std::uint32_t> starts;
      for (unsigned i = 0; i < n; ++i) starts.push_back(info[i].cluster);
      std::sort(starts.begin(), starts.end());
      const std::size_t limit = end - kShapeWindowMarginBytes;
      for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (*it > limit || *it <= begin) continue;
        if (!std::binary_search(unsafe.begin(), unsafe.end(), *it)) {
          cut = *it;
          break;
        }
      }
    }
    // Right-to-left glyphs come from the shaper in visual order: read backwards, they are
    // in logical order.
    for (unsigned at = 0; at < n; ++at) {
      const unsigned i = rtl ? n - 1 - at : at;
      if (info[i].cluster >= cut) continue;
      ShapedGlyph g;
      g.face = item.face;
      g.glyph = info[i].codepoint;
      g.advance = float(pos[i].x_advance) * k + spacing;
      g.x_offset = float(pos[i].x_offset) / face->metrics.units_per_em;
      g.y_offset = float(pos[i].y_offset) / face->metrics.units_per_em;
      g.start = info[i].cluster;
      g.span = std::uint32_t(item.span);
      g.level = item.level;
      ends.add(g);
    }
    begin = cut;
  }
  hb_buffer_destroy(buf);
  ends.finish(item.end);
}

// Shapes the line, handing its glyphs to `sink` in logical order.
template <typename Sink>
void shape_line_into(FontSystem& fonts, FaceChooser& chooser, const TextBuffer::Line& line, bool& rtl_paragraph,
                     Sink&& sink) {
  std::vector<std::uint8_t> levels = bidi_levels(line.text, rtl_paragraph);
  std::vector<Item> items;
  std::size_t marks = 0;  // neighbour-following code points in a row
  for (std::size_t s = 0; s < line.spans.size(); ++s) {
    const auto& span = line.spans[s];
    const std::optional<FaceId> primary = chooser.primary(span.attrs);
    std::optional<FaceId> current;
    for (std::size_t pos = span.begin; pos < span.end;) {
      const std::size_t b = pos;
      const char32_t cp = engine::next_code_point(line.text, pos);
      const bool follows = engine::follows_neighbour_face(cp);
      marks = follows ? marks + 1 : 0;
      // Shaping a cluster costs the square of its length: a letter with thousands of
      // marks is handed to the shaper in pieces, as browsers bound their clusters.
      const bool cut = follows && marks > 1 && (marks - 1) % kMaxShapedClusterMarks == 0;
      std::optional<FaceId> face = primary;
      if (primary && !follows && cp != U'\t') {
        face = fonts.face_for(*primary, cp);
        if (!face) face = primary;  // .notdef of the span's own face
      } else if (current) {
        face = current;
      }
      current = face;
      const bool same = !cut && !items.empty() && items.back().span == s && items.back().end == b &&
                        items.back().level == levels[b] && items.back().has_face == face.has_value() &&
                        (!face || items.back().face == *face);
      if (same) {
        items.back().end = pos;
      } else {
        items.push_back({b, pos, s, levels[b], face.value_or(kNoFace), face.has_value()});
      }
    }
  }
  std::vector<std::uint8_t>().swap(levels);
  for (const Item& item : items) shape_item(fonts, line, item, sink);
}

ShapedGlyphs shape_line(FontSystem& fonts, FaceChooser& chooser, const TextBuffer::Line& line, bool& rtl_paragraph) {
  ShapedGlyphs glyphs;
  shape_line_into(fonts, chooser, line, rtl_paragraph, [&](const ShapedGlyph& g) { glyphs.push_back(g); });
  return glyphs;
}

// Glyph ranges of the layout lines: word-or-glyph wrap at `width`. `Glyphs` gives a
// glyph's start, advance and space flag by index, in logical order.
template <typename Glyphs>
std::vector<std::pair<std::size_t, std::size_t>> wrap_glyphs(const std::string& text, const Glyphs& glyphs,
                                                             std::optional<float> width, Wrap wrap) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  if (wrap == Wrap::none || !width || glyphs.empty()) {
    ranges.emplace_back(0, glyphs.size());
    return ranges;
  }
  const float limit = *width;
  std::size_t line_start = 0;
  float w = 0;  // advance of the current line so far
  std::size_t word_start = 0;
  // The word ending before glyph `word_end`, taken as the break iterator finds it.
  auto take = [&](std::size_t word_end) {
    if (word_end <= word_start) return;
    float core = 0, full = 0;
    std::size_t core_end = word_end;
    while (core_end > word_start && glyphs[core_end - 1].space) --core_end;
    for (std::size_t i = word_start; i < word_end; ++i) {
      full += glyphs[i].advance;
      if (i < core_end) core += glyphs[i].advance;
    }
    if (word_start > line_start && w + core > limit) {
      ranges.emplace_back(line_start, word_start);
      line_start = word_start;
      w = 0;
    }
    if (word_start == line_start && core > limit) {
      // A word wider than the line: break it between clusters.
      std::size_t i = word_start;
      while (i < word_end) {
        std::size_t j = i + 1;
        while (j < word_end && glyphs[j].start == glyphs[i].start) ++j;
        float adv = 0;
        for (std::size_t k = i; k < j; ++k) adv += glyphs[k].advance;
        const bool space = glyphs[i].space;
        if (i > line_start && !space && w + adv > limit) {
          ranges.emplace_back(line_start, i);
          line_start = i;
          w = 0;
        }
        w += adv;
        i = j;
      }
    } else {
      w += full;
    }
    word_start = word_end;
  };
  // Words begin at the glyphs of break opportunities; they are not listed first, as a
  // long text has one every few bytes.
  std::size_t g = 0;
  std::optional<std::size_t> last_cut;
  for_each_unicode_line_break(text, [&](const BreakOpportunity& op) {
    while (g < glyphs.size() && glyphs[g].start < op.position) ++g;
    if (g > 0 && g < glyphs.size() && last_cut != g) {
      last_cut = g;
      take(g);
    }
  });
  take(glyphs.size());
  ranges.emplace_back(line_start, glyphs.size());
  return ranges;
}

// Visual order of a line's glyphs (logical order in), by the bidi rule L2. `Glyphs`
// gives a glyph's level by index.
template <typename Glyphs>
std::vector<std::uint32_t> visual_order(const Glyphs& glyphs, std::size_t a, std::size_t b) {
  std::vector<std::uint32_t> order;
  order.reserve(b - a);
  std::uint8_t max_level = 0, min_odd = 255;
  for (std::size_t i = a; i < b; ++i) {
    order.push_back(std::uint32_t(i));
    max_level = std::max(max_level, glyphs[i].level);
    if (glyphs[i].level & 1) min_odd = std::min(min_odd, glyphs[i].level);
  }
  if (min_odd == 255) return order;
  for (int level = max_level; level >= min_odd; --level) {
    std::size_t i = 0;
    while (i < order.size()) {
      if (glyphs[order[i]].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && glyphs[order[j]].level >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

}  // namespace

void TextBuffer::set_spans(const std::vector<TextSpan>& spans, const RunAttrs& defaults) {
  defaults_ = defaults;
  std::vector<std::uint8_t> aligns;
  for (const Line& l : lines_) aligns.push_back(l.align);
  lines_.assign(1, Line{});
  for (const TextSpan& span : spans) {
    std::size_t pos = 0;
    while (pos <= span.text.size()) {
      const std::size_t lf = span.text.find('\n', pos);
      const std::size_t end = lf == std::string::npos ? span.text.size() : lf;
      if (end > pos) {
        Line& line = lines_.back();
        line.spans.push_back({line.text.size(), line.text.size() + (end - pos), span.attrs});
        line.text.append(span.text, pos, end - pos);
      }
      if (lf == std::string::npos) break;
      lines_.emplace_back();
      pos = lf + 1;
    }
  }
  dirty_ = true;
}

bool TextBuffer::set_line_align(std::size_t line, std::uint8_t align) {
  if (line >= lines_.size() || lines_[line].align == align) return false;
  lines_[line].align = align;
  dirty_ = true;
  return true;
}

float TextBuffer::widest_line() const {
  float w = 0;
  for (const LayoutLine& l : layout_) w = std::max(w, l.width);
  return w;
}

namespace {

// A layout line before its glyphs are placed: the visual order of its shaped glyphs.
struct PendingLine {
  std::vector<std::uint32_t> order;  // glyph indexes of a line, far below 4 G
  std::uint32_t first = 0;            // the lowest of them
  bool rtl = false;
  bool last_of_line = false;
};

// An engine line's shaped glyphs less those let go from the front, read by their
// indexes in the whole line.
struct ShapedLine {
  ShapedGlyphs glyphs;
  std::size_t dropped = 0;
  const ShapedGlyph& operator[](std::size_t i) const { return glyphs[i - dropped]; }
};

// Shapes and wraps engine line `li`: its layout lines with their widths (no glyphs yet)
// and what their glyphs are placed from.
void break_line(FontSystem& fonts, FaceChooser& chooser, const TextBuffer::Line& line, std::size_t li,
                std::optional<float> width, Wrap wrap, ShapedLine& shaped, std::vector<LayoutLine>& layout,
                std::vector<PendingLine>& pending) {
  bool rtl = false;
  const ShapedGlyphs& glyphs = shaped.glyphs = shape_line(fonts, chooser, line, rtl);
  shaped.dropped = 0;
  const auto ranges = wrap_glyphs(line.text, glyphs, width, wrap);
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    LayoutLine out;
    out.line_index = li;
    PendingLine p;
    p.order = visual_order(glyphs, ranges[r].first, ranges[r].second);
    p.first = std::uint32_t(ranges[r].first);
    p.rtl = rtl;
    p.last_of_line = r + 1 == ranges.size();
    // Width without the logically trailing white space.
    std::size_t core_end = ranges[r].second;
    while (core_end > ranges[r].first && glyphs[core_end - 1].space) --core_end;
    float w = 0;
    for (std::size_t i = ranges[r].first; i < core_end; ++i) w += glyphs[i].advance;
    out.width = w;
    layout.push_back(std::move(out));
    pending.push_back(std::move(p));
  }
}

// Every line shaped and wrapped before any is placed, for a layout that aligns to its
// widest line.
void break_lines(FontSystem& fonts, FaceChooser& chooser, const std::vector<TextBuffer::Line>& lines,
                 std::optional<float> width, Wrap wrap, std::vector<ShapedLine>& shaped,
                 std::vector<LayoutLine>& layout, std::vector<PendingLine>& pending) {
  shaped.assign(lines.size(), {});
  for (std::size_t li = 0; li < lines.size(); ++li)
    break_line(fonts, chooser, lines[li], li, width, wrap, shaped[li], layout, pending);
}

// Once a layout line is built, what it was built from is not read again: a long text
// does not hold its shaped glyphs beside the laid-out ones longer than it must. `next`
// is the following layout line of the same engine line, if any.
void release_pending(ShapedLine& line, PendingLine& done, const PendingLine* next) {
  std::vector<std::uint32_t>().swap(done.order);
  if (!next) {
    ShapedGlyphs().swap(line.glyphs);
    return;
  }
  // Glyphs before the next layout line's are done with.
  while (line.dropped < next->first && !line.glyphs.empty()) {
    line.glyphs.pop_front();
    ++line.dropped;
  }
}

}  // namespace

namespace {

// Measured glyphs in logical order as the wrapping reads them, their space flags apart.
struct ExtentGlyphs {
  struct Glyph {
    std::uint32_t start;
    float advance;
    bool space;
  };
  const std::vector<GlyphExtent>& extents;
  const std::vector<bool>& spaces;
  std::size_t size() const { return extents.size(); }
  bool empty() const { return extents.empty(); }
  Glyph operator[](std::size_t i) const { return {extents[i].start, extents[i].width, spaces[i]}; }
};

struct Levels {
  struct Glyph {
    std::uint8_t level;
  };
  const std::vector<std::uint8_t>& levels;
  Glyph operator[](std::size_t i) const { return {levels[i]}; }
};

}  // namespace

Measurement TextBuffer::measure(FontSystem& fonts, std::optional<float> wrap_width) const {
  FaceChooser chooser(fonts);
  Measurement out;
  out.lines.reserve(lines_.size());
  if (wrap_ != Wrap::none && width_) {
    std::vector<ShapedLine> shaped;
    std::vector<LayoutLine> layout;
    std::vector<PendingLine> pending;
    break_lines(fonts, chooser, lines_, width_, wrap_, shaped, layout, pending);
    for (std::size_t k = 0; k < layout.size(); ++k) {
      MeasuredLine m;
      m.line_index = layout[k].line_index;
      m.width = layout[k].width;
      const ShapedLine& g = shaped[m.line_index];
      m.glyphs.reserve(pending[k].order.size());
      for (const std::uint32_t i : pending[k].order) m.glyphs.push_back({g[i].start, g[i].end, g[i].advance});
      const std::size_t li = m.line_index;
      out.lines.push_back(std::move(m));
      const bool more = k + 1 < layout.size() && layout[k + 1].line_index == layout[k].line_index;
      release_pending(shaped[li], pending[k], more ? &pending[k + 1] : nullptr);
    }
    return out;
  }
  // Unwrapped, an engine line is one layout line: its glyphs are measured as they are
  // shaped, and the shaped glyphs are never held.
  for (std::size_t li = 0; li < lines_.size(); ++li) {
    const Line& line = lines_[li];
    MeasuredLine m;
    m.line_index = li;
    // Untouched capacity costs no memory; a text has at most a glyph a byte but ligature parts.
    m.glyphs.reserve(line.text.size());
    std::vector<std::uint8_t> levels;  // kept from the first glyph not at level 0
    std::vector<bool> spaces;
    float run = 0, core = 0;
    bool rtl = false;
    shape_line_into(fonts, chooser, line, rtl, [&](const ShapedGlyph& g) {
      if (g.level != 0 && levels.empty()) levels.assign(m.glyphs.size(), 0);
      if (!levels.empty()) levels.push_back(g.level);
      if (wrap_width) spaces.push_back(g.space);
      m.glyphs.push_back({g.start, g.end, g.advance});
      // Width without the logically trailing white space, summed in logical order.
      run += g.advance;
      if (!g.space) core = run;
    });
    m.width = core;
    if (wrap_width) {
      for (const auto& [a, b] : wrap_glyphs(line.text, ExtentGlyphs{m.glyphs, spaces}, wrap_width, Wrap::word_or_glyph)) {
        WrappedLineStart w;
        w.line_index = li;
        for (std::size_t i = a; i < b; ++i) w.start = std::min(w.start.value_or(UINT32_MAX), m.glyphs[i].start);
        out.wrapped.push_back(w);
      }
    }
    if (!levels.empty()) {
      const std::vector<std::uint32_t> order = visual_order(Levels{levels}, 0, levels.size());
      std::vector<GlyphExtent> visual;
      visual.reserve(order.size());
      for (const std::uint32_t i : order) visual.push_back(m.glyphs[i]);
      m.glyphs = std::move(visual);
    }
    out.lines.push_back(std::move(m));
  }
  return out;
}

namespace {

// Places the glyphs of layout line `out` of `line` at `top`, which it moves past the line.
void place_line(FontSystem& fonts, FaceChooser& chooser, const TextBuffer::Line& line, const RunAttrs& defaults,
                float line_height, std::optional<float> width, float align_width, LayoutLine& out,
                const PendingLine& p, const ShapedLine& g, float& top) {
  std::uint8_t align = line.align;
  if (align == kAlignNone) align = p.rtl ? kAlignRight : kAlignLeft;
  // A justified paragraph's last line stays at its start.
  if (align == kAlignJustify && p.rtl && (p.last_of_line || !width)) align = kAlignRight;
  // A wrapped right-to-left line has its logically trailing spaces at its left end:
  // they go before the aligned text, not push it past the right edge.
  std::size_t leading = 0;
  if (p.rtl) {
    std::optional<std::uint32_t> last_ink;
    for (const std::uint32_t i : p.order)
      if (!g[i].space) last_ink = std::max(last_ink.value_or(i), i);
    while (leading < p.order.size() && g[p.order[leading]].space && (!last_ink || p.order[leading] > *last_ink))
      ++leading;
  }
  float offset = 0, extra = 0;
  std::size_t trailing_from = p.order.size();
  if (align == kAlignRight) offset = align_width - out.width;
  if (align == kAlignCenter) offset = (align_width - out.width) / 2;
  if (align == kAlignJustify && !p.last_of_line && width) {
    // Spaces between the line's ends take the slack.
    while (trailing_from > leading && g[p.order[trailing_from - 1]].space) --trailing_from;
    std::size_t spaces = 0;
    for (std::size_t i = leading; i < trailing_from; ++i) spaces += g[p.order[i]].space ? 1 : 0;
    if (spaces > 0 && align_width > out.width) extra = (align_width - out.width) / float(spaces);
  }
  float pen = offset;
  for (std::size_t k = 0; k < leading; ++k) pen -= g[p.order[k]].advance;
  float asc = 0, desc = 0;
  std::optional<float> lh;
  out.glyphs.reserve(p.order.size());
  for (std::size_t i = 0; i < p.order.size(); ++i) {
    const ShapedGlyph& s = g[p.order[i]];
    const RunAttrs& a = line.spans[s.span].attrs;
    GlyphStyle st;
    st.font_size = a.font_size;
    if (a.line_height > 0) st.line_height = a.line_height;
    st.weight = a.weight;
    st.color = a.color;
    st.metadata = a.metadata;
    // Bold and italic are synthesised only where the face drawn (a fallback face too)
    // has no bold weight or slant of its own.
    if (const platform::fontdb::FaceInfo* info = s.face == kNoFace ? nullptr : fonts.database().face(s.face)) {
      auto settle = [&](bool wanted, bool own, std::uint32_t bit) {
        if (wanted) st.metadata = own ? st.metadata & ~bit : st.metadata | bit;
      };
      settle(a.wants_bold, info->weight >= 650, kMetaSyntheticBold);
      settle(a.wants_italic, info->style != platform::fontdb::Style::Normal, kMetaSyntheticItalic);
    }
    if (a.math_index) st.math_index = std::uint32_t(*a.math_index);
    if (a.background_index) st.background_index = std::uint32_t(*a.background_index);
    st.rtl = (s.level & 1) != 0;
    // Neighbouring glyphs mostly share their style: a new entry only where it changes.
    if (out.styles.empty() || !(out.styles.back() == st)) out.styles.push_back(st);
    LayoutGlyph lg;
    lg.face = s.face;
    lg.glyph = s.glyph;
    lg.x = pen;
    lg.w = s.advance;
    lg.x_offset = s.x_offset;
    lg.y_offset = s.y_offset;
    lg.start = s.start;
    lg.end = s.end;
    lg.style = std::uint32_t(out.styles.size() - 1);
    pen += s.advance;
    if (extra > 0 && s.space && i >= leading && i < trailing_from) pen += extra;
    if (auto m = fonts.metrics(s.face)) {
      asc = std::max(asc, m->ascender / m->units_per_em * a.font_size);
      desc = std::max(desc, -m->descender / m->units_per_em * a.font_size);
    }
    if (st.line_height) lh = std::max(lh.value_or(0.0f), *st.line_height);
    out.glyphs.push_back(lg);
  }
  if (out.glyphs.empty()) {
    // An empty line takes the metrics of the attributes where it stands.
    const RunAttrs& a = line.spans.empty() ? defaults : line.spans.front().attrs;
    if (auto face = chooser.primary(a)) {
      if (auto m = fonts.metrics(*face)) {
        asc = m->ascender / m->units_per_em * a.font_size;
        desc = -m->descender / m->units_per_em * a.font_size;
      }
    }
    if (a.line_height > 0) lh = a.line_height;
  }
  out.max_ascent = asc;
  out.max_descent = desc;
  out.height = lh.value_or(line_height);
  out.top = top;
  out.baseline = top + (out.height - (asc + desc)) / 2 + asc;
  top += out.height;
  // Decorations: runs of neighbouring glyphs with one underline/strike style.
  for (std::size_t i = 0; i < p.order.size();) {
    const RunAttrs& a = line.spans[g[p.order[i]].span].attrs;
    if (!a.underline && !a.strike) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < p.order.size()) {
      const RunAttrs& b = line.spans[g[p.order[j]].span].attrs;
      if (b.underline != a.underline || b.strike != a.strike || b.font_size != a.font_size || b.color != a.color)
        break;
      ++j;
    }
    DecorationSpan d;
    d.first = i;
    d.end = j;
    d.font_size = a.font_size;
    d.underline = a.underline ? 1 : 0;
    d.strike = a.strike;
    FaceMetrics m;
    if (auto mm = fonts.metrics(g[p.order[i]].face)) m = *mm;
    d.underline_offset = m.underline_offset;
    d.underline_thickness = m.underline_thickness;
    d.strikeout_offset = m.strikeout_offset;
    d.strikeout_thickness = m.strikeout_thickness;
    d.text_color = a.color;
    out.decorations.push_back(d);
    i = j;
  }
}

// A line kept without its glyphs: what is read of them without shaping it again.
void release_glyphs(LayoutLine& line) {
  ReleasedGlyphs r;
  r.first_x = line.glyphs.front().x;
  r.least_start = line.glyphs.front().start;
  for (const LayoutGlyph& g : line.glyphs) r.least_start = std::min(r.least_start, g.start);
  r.faces = line_faces(line);
  line.released = std::move(r);
  std::vector<LayoutGlyph>().swap(line.glyphs);
  std::vector<DecorationSpan>().swap(line.decorations);
}

}  // namespace

void TextBuffer::shape(FontSystem& fonts) {
  if (!dirty_) return;
  dirty_ = false;
  layout_.clear();
  FaceChooser chooser(fonts);
  float top = 0;
  std::vector<PendingLine> pending;
  if (width_) {
    // Aligned to the width: an engine line is placed as soon as it is shaped, so only one
    // line's shaped glyphs are ever held. A long text lets go of the glyphs of a line that
    // is a whole engine line, as placed_line shapes it again.
    std::size_t bytes = 0;
    for (const Line& line : lines_) bytes += line.text.size();
    const bool release = release_long_lines_ && bytes > kLongTextBytes;
    ShapedLine shaped;
    for (std::size_t li = 0; li < lines_.size(); ++li) {
      const std::size_t first = layout_.size();
      pending.clear();
      break_line(fonts, chooser, lines_[li], li, width_, wrap_, shaped, layout_, pending);
      for (std::size_t j = 0; j < pending.size(); ++j) {
        place_line(fonts, chooser, lines_[li], defaults_, line_height_, width_, *width_, layout_[first + j], pending[j],
                   shaped, top);
        release_pending(shaped, pending[j], j + 1 < pending.size() ? &pending[j + 1] : nullptr);
      }
      if (release && pending.size() == 1 && !layout_[first].glyphs.empty()) release_glyphs(layout_[first]);
    }
    return;
  }
  std::vector<ShapedLine> shaped;
  break_lines(fonts, chooser, lines_, width_, wrap_, shaped, layout_, pending);
  const float align_width = widest_line();
  for (std::size_t k = 0; k < layout_.size(); ++k) {
    LayoutLine& out = layout_[k];
    place_line(fonts, chooser, lines_[out.line_index], defaults_, line_height_, width_, align_width, out, pending[k],
               shaped[out.line_index], top);
    const bool more = k + 1 < layout_.size() && layout_[k + 1].line_index == out.line_index;
    release_pending(shaped[out.line_index], pending[k], more ? &pending[k + 1] : nullptr);
  }
}

LayoutLine TextBuffer::placed_line(FontSystem& fonts, std::size_t k) const {
  const LayoutLine& kept = layout_[k];
  if (!kept.released) return kept;
  // Shaped and placed again as shape() did: a released line is a whole engine line.
  FaceChooser chooser(fonts);
  ShapedLine shaped;
  std::vector<LayoutLine> again;
  std::vector<PendingLine> pending;
  const Line& line = lines_[kept.line_index];
  break_line(fonts, chooser, line, kept.line_index, width_, wrap_, shaped, again, pending);
  float top = kept.top;
  place_line(fonts, chooser, line, defaults_, line_height_, width_, *width_, again.front(), pending.front(), shaped, top);
  return std::move(again.front());
}

std::optional<float> first_glyph_x(const LayoutLine& line) {
  if (line.released) return line.released->first_x;
  if (line.glyphs.empty()) return std::nullopt;
  return line.glyphs.front().x;
}

std::vector<std::pair<FaceId, std::uint32_t>> line_faces(const LayoutLine& line) {
  if (line.released) return line.released->faces;
  std::vector<std::pair<FaceId, std::uint32_t>> out;
  for (const LayoutGlyph& g : line.glyphs) {
    const std::pair<FaceId, std::uint32_t> f{g.face, g.style};
    if (out.empty() || out.back() != f) {
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
  }
  return out;
}

}  // namespace pptd::render
