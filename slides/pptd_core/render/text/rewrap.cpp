#include "pptd_core/render/text/rewrap.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace pptd::render {
namespace {

std::string paragraph_text(const TextGroup& group, std::size_t p) {
  std::string text;
  auto [first, end] = group.paragraph_span_ranges[p];
  for (std::uint64_t s = first; s < end && s < group.spans.size(); ++s) text += group.spans[s].text;
  return text;
}

template <typename List, typename Key>
auto first_entry(const List& list, std::uint64_t p, Key key) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return key(e) == p; });
}

void drop_last_char(std::string& s) {
  if (s.empty()) return;
  std::size_t n = s.size() - 1;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

}  // namespace

std::vector<std::uint64_t> rebuild_group_at_breaks(TextGroup& group,
                                                   const std::vector<std::vector<std::uint64_t>>& breaks) {
  std::vector<TextSpan> spans;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> aligns;
  std::vector<std::pair<std::uint64_t, std::optional<Color>>> backgrounds;
  std::vector<std::pair<std::uint64_t, float>> top_margins;
  std::vector<ListMarker> markers;
  std::vector<ParagraphStrut> struts;
  std::vector<std::uint64_t> candidates;
  const std::size_t count = group.paragraph_span_ranges.size();
  std::uint64_t n = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const bool last = p + 1 == count;
    auto [first, end] = group.paragraph_span_ranges[p];
    end = std::min<std::uint64_t>(end, group.spans.size());
    std::vector<TextSpan> own(group.spans.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                              group.spans.begin() + static_cast<std::ptrdiff_t>(end));
    if (!last && !own.empty()) drop_last_char(own.back().text);
    // A right-to-left paragraph's lines each start with its direction mark.
    const bool rtl = !own.empty() && own.front().text == "\u200F";
    const std::vector<std::uint64_t>& xs = p < breaks.size() ? breaks[p] : std::vector<std::uint64_t>{};
    if (xs.empty()) {
      spans.insert(spans.end(), own.begin(), own.end());
    } else {
      std::size_t si = 0;       // current span
      std::uint64_t off = 0;    // bytes of it already emitted
      std::uint64_t base = 0;   // paragraph byte where span si begins
      for (std::uint64_t x : xs) {
        while (si < own.size() && base + own[si].text.size() <= x) {
          if (off < own[si].text.size()) spans.push_back({own[si].text.substr(off), own[si].attrs});
          base += own[si].text.size();
          ++si;
          off = 0;
        }
        if (si < own.size() && x > base + off) {
          spans.push_back({own[si].text.substr(off, x - base - off), own[si].attrs});
          off = x - base;
        }
        const RunAttrs& at = si < own.size() ? own[si].attrs : own.front().attrs;
        spans.push_back({"\n", at});
        if (rtl) spans.push_back(own.front());
      }
      if (si < own.size()) {
        if (off < own[si].text.size()) spans.push_back({own[si].text.substr(off), own[si].attrs});
        for (std::size_t k = si + 1; k < own.size(); ++k) spans.push_back(own[k]);
      }
    }
    if (!last && !spans.empty()) spans.back().text += '\n';
    const std::uint64_t t = xs.size();
    auto align = first_entry(group.paragraph_aligns, p, [](const auto& e) { return e.first; });
    std::uint8_t a = align != group.paragraph_aligns.end() ? align->second : std::uint8_t{kAlignNone};
    auto bg = first_entry(group.paragraph_backgrounds, p, [](const auto& e) { return e.first; });
    auto strut = first_entry(group.paragraph_struts, p, [](const ParagraphStrut& s) { return s.paragraph; });
    for (std::uint64_t line = n; line <= n + t; ++line) {
      // A justified right-to-left line is stretched from the left by the painter; its
      // last line, alone now, is put at its start by the engine.
      aligns.emplace_back(line, rtl && a == kAlignJustify && line < n + t ? std::uint8_t{kAlignLeft} : a);
      if (bg != group.paragraph_backgrounds.end()) backgrounds.emplace_back(line, bg->second);
      if (strut != group.paragraph_struts.end()) {
        ParagraphStrut s = *strut;
        s.paragraph = line;
        struts.push_back(s);
      }
    }
    auto margin = first_entry(group.paragraph_top_margins, p, [](const auto& e) { return e.first; });
    if (margin != group.paragraph_top_margins.end()) top_margins.emplace_back(n, margin->second);
    for (const ListMarker& m : group.list_markers) {
      if (m.paragraph != p) continue;
      ListMarker moved = m;
      moved.paragraph = n;
      markers.push_back(std::move(moved));
    }
    if (a == kAlignJustify) {
      for (std::uint64_t line = n; line < n + t; ++line) candidates.push_back(line);
    }
    n += t + 1;
  }
  group.spans = std::move(spans);
  group.paragraph_aligns = std::move(aligns);
  group.paragraph_backgrounds = std::move(backgrounds);
  group.paragraph_top_margins = std::move(top_margins);
  group.list_markers = std::move(markers);
  group.paragraph_struts = std::move(struts);
  return candidates;
}

RewrapPlan plan_rewrap(const TextGroup& group, std::vector<EngineLine> measured, float limit) {
  const std::size_t count = group.paragraph_span_ranges.size();
  RewrapPlan plan;
  plan.breaks.resize(count);
  plan.texts.resize(count);
  if (env_switch_set("PPTD_WRAP_DEBUG")) plan.extents.emplace(count);
  for (std::size_t p = 0; p < count; ++p) {
    std::string text = paragraph_text(group, p);
    if (p + 1 < count && !text.empty() && text.back() == '\n') text.pop_back();
    std::vector<GlyphExtent> extents;
    std::size_t glyphs = 0, lines_of_p = 0;
    for (const EngineLine& line : measured) {
      if (line.paragraph != p) continue;
      glyphs += line.glyphs.size();
      ++lines_of_p;
    }
    // Read once: a paragraph on one measured line hands its glyphs over, others are
    // gathered into a vector sized once, each line's copy going as it is taken.
    if (lines_of_p != 1) extents.reserve(glyphs);
    for (EngineLine& line : measured) {
      if (line.paragraph != p) continue;
      if (lines_of_p == 1) {
        extents = std::move(line.glyphs);
        line.glyphs.clear();
        break;
      }
      extents.insert(extents.end(), line.glyphs.begin(), line.glyphs.end());
      std::vector<EngineGlyph>().swap(line.glyphs);
    }
    // Left-to-right text comes sorted; the sort's buffer would be as large as the extents.
    const auto by_start = [](const GlyphExtent& a, const GlyphExtent& b) { return a.start < b.start; };
    if (!std::is_sorted(extents.begin(), extents.end(), by_start))
      std::stable_sort(extents.begin(), extents.end(), by_start);
    plan.breaks[p] = greedy_line_breaks(text, extents, limit);
    if (plan.extents) (*plan.extents)[p] = std::move(extents);
    plan.texts[p] = std::move(text);
  }
  return plan;
}

void rewrap_text_block(TextGroup& group, LineLayoutEngine& engine, float limit, std::vector<EngineLine>& lines) {
  RewrapPlan plan = plan_rewrap(group, engine.layout(group.spans, std::max(limit, 0.0f), false), limit);
  apply_rewrap(group, engine, limit, lines, plan);
}

void apply_rewrap(TextGroup& group, LineLayoutEngine& engine, float limit, std::vector<EngineLine>& lines,
                  const RewrapPlan& plan) {
  bool disagree = false;
  for (std::size_t p = 0; p < plan.breaks.size(); ++p) {
    std::vector<std::uint64_t> engine_starts;
    for (const EngineLine& line : lines) {
      if (line.paragraph != p || line.glyphs.empty()) continue;
      std::uint64_t s = line.glyphs.front().start;
      for (const EngineGlyph& g : line.glyphs) s = std::min<std::uint64_t>(s, g.start);
      engine_starts.push_back(s);
    }
    if (plan.extents) {
      std::string out = rewrap_debug_line(p, limit, plan.texts[p], (*plan.extents)[p], plan.breaks[p], engine_starts);
      std::fwrite(out.data(), 1, out.size(), stderr);
    }
    if (line_starts_disagree(plan.texts[p], plan.breaks[p], engine_starts)) disagree = true;
  }
  if (!disagree) return;

  const std::vector<std::uint64_t> candidates = rebuild_group_at_breaks(group, plan.breaks);
  lines = engine.layout_lines(group.spans, limit, candidates);

  // Line texts of the rebuilt block, for the spaces of each line.
  std::vector<std::string> line_texts(1);
  for (const TextSpan& s : group.spans) {
    for (char c : s.text) {
      if (c == '\n') {
        line_texts.emplace_back();
      } else {
        line_texts.back() += c;
      }
    }
  }
  group.justifications.clear();
  for (std::uint64_t candidate : candidates) {
    if (candidate >= line_texts.size()) continue;
    for (const EngineLine& line : lines) {
      if (line.paragraph != candidate || line.glyphs.empty()) continue;
      std::vector<LineGlyph> glyphs;
      glyphs.reserve(line.glyphs.size());
      for (const EngineGlyph& g : line.glyphs) glyphs.push_back({g.start, g.end});
      if (auto j = justify_line(line_texts[candidate], glyphs, limit, line.width)) {
        group.justifications.push_back({candidate, j->extra_per_space, j->trailing_space_start});
      }
    }
    // A right-to-left line left unstretched goes back to its start.
    const bool stretched = !group.justifications.empty() && group.justifications.back().line == candidate;
    if (!stretched && line_texts[candidate].starts_with("\u200F"))
      for (auto& [line, a] : group.paragraph_aligns)
        if (line == candidate) a = kAlignRight;
  }
}

}  // namespace pptd::render
