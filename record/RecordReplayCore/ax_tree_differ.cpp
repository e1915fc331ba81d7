#include "RecordReplayCore/ax_tree_differ.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>

namespace rr {

namespace {

using Lines = std::vector<std::string_view>;
using LineSpan = std::span<const std::string_view>;

Lines splitLines(std::string_view text) {
  Lines lines;
  if (text.empty()) return lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(from));
      return lines;
    }
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
}

std::size_t commonPrefix(LineSpan a, LineSpan b) {
  std::size_t n = std::min(a.size(), b.size()), k = 0;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

std::size_t commonSuffix(LineSpan a, LineSpan b, std::size_t prefix) {
  std::size_t n = std::min(a.size(), b.size()) - prefix, k = 0;
  while (k < n && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
  return k;
}

std::optional<std::int64_t> product(std::size_t m, std::size_t n) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(m), static_cast<std::int64_t>(n), &out)) {
    return std::nullopt;
  }
  return out;
}

class Differ {
 public:
  explicit Differ(AXLineDiff::Stats* stats) : stats_(stats) {}

  void boundedLCS(LineSpan oldLines, LineSpan newLines, std::int64_t offset) {
    std::size_t k = commonPrefix(oldLines, newLines);
    std::size_t s = commonSuffix(oldLines, newLines, k);
    LineSpan o = oldLines.subspan(k, oldLines.size() - k - s);
    LineSpan n = newLines.subspan(k, newLines.size() - k - s);
    const std::int64_t base = offset + static_cast<std::int64_t>(k);
    const std::size_t m = o.size(), nn = n.size();
    if (m == 0 && nn == 0) return;
    auto cells = product(m, nn);
    if (m == 0 || nn == 0 || !cells || budget_ < *cells) {
      // Out of budget: one coarse hunk, free of charge.
      AXLineDiffHunk h{base, {o.begin(), o.end()}, {n.begin(), n.end()}};
      hunks_.push_back(std::move(h));
      return;
    }
    budget_ -= *cells;
    if (stats_) stats_->cellsCharged += *cells;

    const std::size_t width = nn + 1;
    std::vector<std::uint32_t> table((m + 1) * width, 0);
    auto L = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * width + j]; };
    for (std::size_t i = m; i-- > 0;) {
      for (std::size_t j = nn; j-- > 0;) {
        L(i, j) = o[i] == n[j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));
      }
    }

    AXLineDiffHunk pending;
    auto close = [&] {
      if (!pending.removed.empty() || !pending.added.empty()) hunks_.push_back(std::move(pending));
      pending = AXLineDiffHunk{};
    };
    std::size_t i = 0, j = 0;
    while (i < m || j < nn) {
      if (i < m && j < nn && o[i] == n[j]) {
        close();
        ++i;
        ++j;
        continue;
      }
      if (pending.removed.empty() && pending.added.empty()) {
        pending.start = base + static_cast<std::int64_t>(i);
      }
      if (j < nn && (i == m || L(i, j + 1) >= L(i + 1, j))) {
        pending.added.emplace_back(n[j]);
        ++j;
      } else {
        pending.removed.emplace_back(o[i]);
        ++i;
      }
    }
    close();
  }

  std::vector<AXLineDiffHunk> take() { return std::move(hunks_); }

 private:
  AXLineDiff::Stats* stats_;
  std::int64_t budget_ = AXLineDiff::kCellBudget;
  std::vector<AXLineDiffHunk> hunks_;
};

// Pairs of (old index, new index) of lines that occur exactly once on each side, the
// longest chain increasing in both.
std::vector<std::pair<std::size_t, std::size_t>> uniqueAnchors(LineSpan o, LineSpan n) {
  constexpr std::size_t kNotUnique = static_cast<std::size_t>(-1);
  auto index = [&](LineSpan lines) {
    std::unordered_map<std::string_view, std::size_t> map;
    map.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto [it, fresh] = map.try_emplace(lines[i], i);
      if (!fresh) it->second = kNotUnique;
    }
    return map;
  };
  const auto oldIndex = index(o);
  const auto newIndex = index(n);

  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  for (std::size_t i = 0; i < o.size(); ++i) {
    auto a = oldIndex.find(o[i]);
    if (a == oldIndex.end() || a->second != i) continue;
    auto b = newIndex.find(o[i]);
    if (b == newIndex.end() || b->second == kNotUnique) continue;
    candidates.emplace_back(i, b->second);
  }

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> tails;
  std::vector<std::size_t> predecessor(candidates.size(), kNone);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    std::size_t low = 0, high = tails.size();
    while (low < high) {
      std::size_t mid = (low + high) / 2;
      if (candidates[tails[mid]].second < candidates[c].second) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low > 0) predecessor[c] = tails[low - 1];
    if (low == tails.size()) {
      tails.push_back(c);
    } else {
      tails[low] = c;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> chain;
  for (std::size_t c = tails.empty() ? kNone : tails.back(); c != kNone; c = predecessor[c]) {
    chain.push_back(candidates[c]);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void appendJoined(std::string& out, std::string_view line) {
  if (!out.empty()) out += '\n';
  out += line;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

std::vector<AXLineDiffHunk> AXLineDiff::compare(std::string_view oldText,
                                                std::string_view newText, Stats* stats) {
  const Lines oldLines = splitLines(oldText);
  const Lines newLines = splitLines(newText);
  if (oldLines == newLines) return {};
  const std::size_t p = commonPrefix(oldLines, newLines);
  const std::size_t s = commonSuffix(oldLines, newLines, p);
  LineSpan o = LineSpan(oldLines).subspan(p, oldLines.size() - p - s);
  LineSpan n = LineSpan(newLines).subspan(p, newLines.size() - p - s);
  const auto offset = static_cast<std::int64_t>(p);

  Differ differ(stats);
  auto cells = product(o.size(), n.size());
  if (cells && *cells <= kCellBudget) {
    differ.boundedLCS(o, n, offset);
    return differ.take();
  }
  if (stats) stats->anchored = true;
  auto anchors = uniqueAnchors(o, n);
  anchors.emplace_back(o.size(), n.size());
  std::size_t oldStart = 0, newStart = 0;
  for (auto [a, b] : anchors) {
    differ.boundedLCS(o.subspan(oldStart, a - oldStart), n.subspan(newStart, b - newStart),
                      offset + static_cast<std::int64_t>(oldStart));
    oldStart = a + 1;
    newStart = b + 1;
  }
  return differ.take();
}

AXPayload AXTreeDiffer::fullTree(const std::vector<std::string>& lines) const {
  return AXPayload{"fullTree", join(lines)};
}

AXPayload AXTreeDiffer::diff(const std::vector<std::string>& oldLines,
                             const std::vector<std::string>& newLines) const {
  std::string text;
  for (const auto& h : AXLineDiff::compare(join(oldLines), join(newLines))) {
    appendJoined(text, "@@ line " + std::to_string(h.start) + " @@");
    const std::size_t paired = std::min(h.removed.size(), h.added.size());
    for (std::size_t i = 0; i < paired; ++i) appendJoined(text, "~ " + h.added[i]);
    for (std::size_t i = paired; i < h.removed.size(); ++i) appendJoined(text, "- " + h.removed[i]);
    for (std::size_t i = paired; i < h.added.size(); ++i) appendJoined(text, "+ " + h.added[i]);
  }
  return AXPayload{"diffFromPrevious", std::move(text)};
}

}  // namespace rr
