#pragma once
// Whole accessibility renderings of a window and bounded line diffs between two of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/event_vocabulary.hpp"

namespace rr {

struct AXLineDiffHunk {
  std::int64_t start = 0;  // index in the old lines of the first replaced line
  std::vector<std::string> removed;
  std::vector<std::string> added;

  friend bool operator==(const AXLineDiffHunk&, const AXLineDiffHunk&) = default;
};

struct AXLineDiff {
  // Exact while the comparison tables stay within this many cells in total.
  static constexpr std::int64_t kCellBudget = 250'000;

  struct Stats {
    std::int64_t cellsCharged = 0;  // table cells built over the whole comparison
    bool anchored = false;          // the middles were cut at unique lines first
  };

  // Hunks in order of position; none when both texts have the same lines.
  static std::vector<AXLineDiffHunk> compare(std::string_view oldText, std::string_view newText,
                                             Stats* stats = nullptr);
};

struct AXTreeDiffer {
  AXPayload fullTree(const std::vector<std::string>& lines) const;
  AXPayload diff(const std::vector<std::string>& oldLines,
                 const std::vector<std::string>& newLines) const;
};

}  // namespace rr
