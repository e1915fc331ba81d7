#include "RecordReplayCore/ax_tree_differ.hpp"

#include <gtest/gtest.h>

#include <random>

namespace rr {
namespace {

using Lines = std::vector<std::string>;

std::string join(const Lines& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Replays the hunks over the old lines; fails the test when a hunk does not fit.
Lines replay(const Lines& old, const std::vector<AXLineDiffHunk>& hunks) {
  Lines out;
  std::size_t cursor = 0;
  for (const auto& h : hunks) {
    EXPECT_FALSE(h.removed.empty() && h.added.empty());
    const auto start = static_cast<std::size_t>(h.start);
    EXPECT_GE(start, cursor) << "hunks out of order or overlapping";
    EXPECT_LE(start + h.removed.size(), old.size());
    if (start < cursor || start + h.removed.size() > old.size()) return {};
    out.insert(out.end(), old.begin() + cursor, old.begin() + start);
    for (std::size_t i = 0; i < h.removed.size(); ++i) EXPECT_EQ(old[start + i], h.removed[i]);
    out.insert(out.end(), h.added.begin(), h.added.end());
    cursor = start + h.removed.size();
  }
  out.insert(out.end(), old.begin() + cursor, old.end());
  return out;
}

std::size_t lcsLength(const Lines& a, const Lines& b) {
  std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    }
    std::swap(row, next);
  }
  return row[0];
}

TEST(AXLineDiff, EdgeCases) {
  using H = AXLineDiffHunk;
  EXPECT_EQ(AXLineDiff::compare("a\nb", "a\nb"), std::vector<H>{});
  EXPECT_EQ(AXLineDiff::compare("", "a\nb"), (std::vector<H>{{0, {}, {"a", "b"}}}));
  EXPECT_EQ(AXLineDiff::compare("a\nb\nc", "a\nx\nc"), (std::vector<H>{{1, {"b"}, {"x"}}}));
  EXPECT_EQ(AXLineDiff::compare("a\nb", "b\na"),
            (std::vector<H>{{0, {}, {"b"}}, {1, {"b"}, {}}}));
  // A trailing line feed is one more, empty, line.
  EXPECT_EQ(AXLineDiff::compare("a\nb", "a\nb\n"), (std::vector<H>{{2, {}, {""}}}));
  EXPECT_EQ(AXLineDiff::compare("a\nb\n", ""), (std::vector<H>{{0, {"a", "b", ""}, {}}}));
}

TEST(AXTreeDiffer, PayloadTexts) {
  AXTreeDiffer differ;
  EXPECT_EQ(differ.fullTree({}), (AXPayload{"fullTree", ""}));
  EXPECT_EQ(differ.fullTree({"a", "b"}), (AXPayload{"fullTree", "a\nb"}));
  EXPECT_EQ(differ.diff({"a"}, {"a"}), (AXPayload{"diffFromPrevious", ""}));
  EXPECT_EQ(differ.diff({}, {"a", "b"}).text, "@@ line 0 @@\n+ a\n+ b");
  EXPECT_EQ(differ.diff({"a", "b", "c"}, {"a", "x", "c"}).text, "@@ line 1 @@\n~ x");
  EXPECT_EQ(differ.diff({"a", "b", "c", "d"}, {"x", "c", "y", "z"}).text,
            "@@ line 0 @@\n~ x\n- b\n@@ line 3 @@\n~ y\n+ z");
}

// Two middles of m x n distinct lines that share only the repeated line "x" twice.
std::pair<std::string, std::string> sharedRepeats(int m, int n) {
  Lines o, nw;
  for (int i = 0; i < m; ++i) o.push_back(i == 100 || i == 300 ? "x" : "o" + std::to_string(i));
  for (int i = 0; i < n; ++i) nw.push_back(i == 100 || i == 300 ? "x" : "n" + std::to_string(i));
  return {join(o), join(nw)};
}

TEST(AXLineDiff, BudgetDecidesBetweenExactAndAnchoredPaths) {
  {
    auto [o, n] = sharedRepeats(500, 500);
    AXLineDiff::Stats stats;
    auto hunks = AXLineDiff::compare(o, n, &stats);
    EXPECT_FALSE(stats.anchored);
    EXPECT_EQ(stats.cellsCharged, 250'000);
    EXPECT_EQ(hunks.size(), 3u);  // exact: both "x" lines are kept
  }
  {
    // 501 x 500 takes the anchored path; no line is unique on both sides, so the whole
    // middle is one segment over budget and becomes one coarse hunk.
    auto [o, n] = sharedRepeats(501, 500);
    AXLineDiff::Stats stats;
    auto hunks = AXLineDiff::compare(o, n, &stats);
    EXPECT_TRUE(stats.anchored);
    EXPECT_EQ(stats.cellsCharged, 0);
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(hunks[0].start, 0);
    EXPECT_EQ(hunks[0].removed.size(), 501u);
    EXPECT_EQ(hunks[0].added.size(), 500u);
  }
}

TEST(AXLineDiff, AnchorsCutLargeMiddlesIntoExactSegments) {
  // 3000 lines, a few edits far apart: the unique lines between them anchor the
  // comparison, so each edit comes back as its own small hunk.
  Lines old, now;
  for (int i = 0; i < 3000; ++i) old.push_back("row " + std::to_string(i));
  now = old;
  now[0] = "first changed";
  now[1500] = "middle changed";
  now.insert(now.begin() + 2000, "inserted");
  now.back() = "last changed";
  AXLineDiff::Stats stats;
  auto hunks = AXLineDiff::compare(join(old), join(now), &stats);
  EXPECT_TRUE(stats.anchored);
  EXPECT_EQ(hunks, (std::vector<AXLineDiffHunk>{{0, {"row 0"}, {"first changed"}},
                                                 {1500, {"row 1500"}, {"middle changed"}},
                                                 {2000, {}, {"inserted"}},
                                                 {2999, {"row 2999"}, {"last changed"}}}));
}

TEST(AXLineDiff, RandomRenderingsReplayExactlyWithinBudget) {
  std::mt19937_64 rng(20261217);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto randomLine = [&]() -> std::string {
    switch (pick(4)) {
      case 0: return "AXButton \"" + std::to_string(pick(8)) + "\"";  // frequent repeats
      case 1: return "";
      default: return "AXStaticText " + std::to_string(rng() % 1'000'000);
    }
  };
  for (int round = 0; round < 160; ++round) {
    const std::size_t size = round % 4 == 0 ? pick(5001) : pick(400);
    Lines old;
    for (std::size_t i = 0; i < size; ++i) old.push_back(randomLine());
    Lines now = old;
    if (round % 7 == 3) {
      now.clear();  // a completely different window
      for (std::size_t i = pick(5001); i > 0; --i) now.push_back(randomLine());
    } else {
      for (std::size_t edits = 1 + pick(round % 5 == 0 ? 200 : 6); edits > 0; --edits) {
        std::size_t at = now.empty() ? 0 : pick(now.size() + 1);
        std::size_t span = 1 + pick(round % 3 == 0 ? 600 : 4);
        switch (pick(3)) {
          case 0:
            for (std::size_t k = 0; k < span; ++k) now.insert(now.begin() + at, randomLine());
            break;
          case 1:
            now.erase(now.begin() + at, now.begin() + std::min(now.size(), at + span));
            break;
          default:
            for (std::size_t k = at; k < std::min(now.size(), at + span); ++k) now[k] = randomLine();
        }
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string oldText = join(old), newText = join(now);
    AXLineDiff::Stats stats;
    const auto hunks = AXLineDiff::compare(oldText, newText, &stats);
    EXPECT_LE(stats.cellsCharged, AXLineDiff::kCellBudget);
    // Texts are split again: join loses the difference between [] and [""].
    Lines oldLines, newLines;
    if (!oldText.empty()) oldLines = old;
    if (!newText.empty()) newLines = now;
    EXPECT_EQ(replay(oldLines, hunks), newLines);
    if (!stats.anchored && oldLines.size() * newLines.size() <= 40'000) {
      // Exact path: the hunks keep a longest common subsequence.
      std::size_t removed = 0, added = 0;
      for (const auto& h : hunks) removed += h.removed.size(), added += h.added.size();
      const std::size_t common = lcsLength(oldLines, newLines);
      EXPECT_EQ(removed, oldLines.size() - common);
      EXPECT_EQ(added, newLines.size() - common);
    }
  }
}

}  // namespace
}  // namespace rr
