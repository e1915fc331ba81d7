// Face choice by the CSS font-matching rules: narrow by stretch, then by style, then
// pick the nearest weight.
#include <algorithm>
#include <limits>
#include <tuple>

#include "platform/fontdb/font_database.hpp"

namespace platform::fontdb {
namespace {

// Smaller is better.
int stretch_rank(Stretch want, Stretch have) {
  const int w = static_cast<int>(want), h = static_cast<int>(have);
  if (h == w) return 0;
  if (w <= static_cast<int>(Stretch::Normal)) return h < w ? (w - h) : 10 + (h - w);
  return h > w ? (h - w) : 10 + (w - h);
}

int style_rank(Style want, Style have) {
  if (want == have) return 0;
  switch (want) {
    case Style::Italic: return have == Style::Oblique ? 1 : 2;
    case Style::Oblique: return have == Style::Italic ? 1 : 2;
    case Style::Normal: return have == Style::Oblique ? 1 : 2;
  }
  return 2;
}

int weight_rank(int want, int have) {
  if (have == want) return 0;
  if (want >= 400 && want <= 500) {
    if (have > want && have <= 500) return have - want;
    if (have < want) return 1000 + (want - have);
    return 2000 + (have - want);
  }
  if (want < 400) return have < want ? (want - have) : 1000 + (have - want);
  return have > want ? (have - want) : 1000 + (want - have);
}

}  // namespace

std::optional<FaceId> Database::query(const Query& q) const {
  static constexpr std::pair<const char*, Generic> kGenerics[] = {
      {"serif", Generic::Serif}, {"sans-serif", Generic::SansSerif}, {"monospace", Generic::Monospace},
      {"cursive", Generic::Cursive}, {"fantasy", Generic::Fantasy}};
  for (const auto& requested : q.families) {
    std::string_view family = requested;
    for (const auto& [name, g] : kGenerics) {
      if (family_equals(family, name) && !generic(g).empty()) family = generic(g);
    }
    std::vector<const FaceInfo*> candidates;
    for (const auto& f : faces()) {
      if (std::any_of(f.families.begin(), f.families.end(), [&](const std::string& n) { return family_equals(n, family); }))
        candidates.push_back(&f);
    }
    if (candidates.empty()) continue;
    const FaceInfo* best = nullptr;
    std::tuple<int, int, int> best_rank{std::numeric_limits<int>::max(), 0, 0};
    for (const FaceInfo* f : candidates) {
      std::tuple<int, int, int> rank{stretch_rank(q.stretch, f->stretch), style_rank(q.style, f->style),
                                     weight_rank(q.weight, f->weight)};
      if (!best || rank < best_rank) {
        best = f;
        best_rank = rank;
      }
    }
    return best->id;
  }
  return std::nullopt;
}

}  // namespace platform::fontdb
