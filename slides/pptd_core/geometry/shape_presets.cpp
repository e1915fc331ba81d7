#include "pptd_core/geometry/shape_presets.hpp"

#include "pptd_core/geometry/shape_preset_table.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pptd {
namespace {

namespace pt = preset_table;

PresetValue value(pt::ValueCode code) {
  switch (code % 4) {
    case 1: return pt::kNumbers[code / 4];
    case 2: return std::string(pt::kStrings[code / 4]);
    default: return std::monostate{};
  }
}

std::optional<double> number(pt::ValueCode code) {
  if (code == pt::kNoValue) return std::nullopt;
  return pt::kNumbers[code / 4];
}

std::vector<Pt> points(const pt::SegRecord& s) {
  std::vector<Pt> pts;
  pts.reserve(s.value_count / 2);
  for (std::uint32_t i = 0; i + 1 < s.value_count; i += 2)
    pts.push_back(Pt{value(pt::kValues[s.first_value + i]), value(pt::kValues[s.first_value + i + 1])});
  return pts;
}

Seg segment(const pt::SegRecord& s) {
  const pt::ValueCode* v = pt::kValues + s.first_value;
  switch (s.kind) {
    case pt::SegKind::MoveTo: return MoveTo{value(v[0]), value(v[1])};
    case pt::SegKind::LnTo: return LnTo{value(v[0]), value(v[1])};
    case pt::SegKind::QuadBezTo: return QuadBezTo{points(s)};
    case pt::SegKind::CubicBezTo: return CubicBezTo{points(s)};
    case pt::SegKind::ArcTo: return ArcTo{value(v[0]), value(v[1]), value(v[2]), value(v[3])};
    case pt::SegKind::Close: break;
  }
  return Close{};
}

Preset preset(const pt::PresetRecord& r) {
  Preset p;
  p.defaultValue.assign(pt::kNumbers + r.first_default, pt::kNumbers + r.first_default + r.default_count);
  p.adjustmentNames.reserve(r.adjustment_count);
  for (std::uint32_t i = 0; i < r.adjustment_count; ++i)
    p.adjustmentNames.emplace_back(pt::kStrings[pt::kStringRefs[r.first_adjustment + i]]);
  p.params.reserve(r.param_count);
  for (std::uint32_t i = 0; i < r.param_count; ++i) {
    const std::uint32_t* pair = pt::kStringRefs + r.first_param + 2 * i;
    p.params.push_back(Param{pt::kStrings[pair[0]], pt::kStrings[pair[1]]});
  }
  p.paths.reserve(r.path_count);
  for (std::uint32_t i = 0; i < r.path_count; ++i) {
    const pt::PathRecord& rec = pt::kPaths[r.first_path + i];
    PathDef& path = p.paths.emplace_back();
    path.w = number(rec.w);
    path.h = number(rec.h);
    path.stroke = rec.stroke;
    path.fill = pt::kStrings[rec.fill];
    path.path.reserve(rec.seg_count);
    for (std::uint32_t k = 0; k < rec.seg_count; ++k) path.path.push_back(segment(pt::kSegs[rec.first_seg + k]));
  }
  return p;
}

PresetTable build_table() {
  PresetTable table;
  table.reserve(pt::kPresetCount);
  for (std::uint32_t i = 0; i < pt::kPresetCount; ++i)
    table.insert_or_assign(pt::kStrings[pt::kPresets[i].name], preset(pt::kPresets[i]));
  return table;
}

}  // namespace

const PresetTable& load_shape_presets() {
  static const PresetTable table = build_table();
  return table;
}

// A run draws a handful of the presets: each is built when first asked for, not the
// whole table at the first one (a good part of a small deck's drawing).
const Preset* find_preset(std::string_view name) {
  static const std::unordered_map<std::string_view, std::uint32_t> index = [] {
    std::unordered_map<std::string_view, std::uint32_t> m;
    m.reserve(pt::kPresetCount);
    for (std::uint32_t i = 0; i < pt::kPresetCount; ++i) m[pt::kStrings[pt::kPresets[i].name]] = i;  // the last wins
    return m;
  }();
  static std::unique_ptr<std::atomic<const Preset*>[]> built(new std::atomic<const Preset*>[pt::kPresetCount]());
  static std::vector<std::unique_ptr<const Preset>> kept;
  static std::mutex building;
  auto it = index.find(name);
  if (it == index.end()) return nullptr;
  std::atomic<const Preset*>& slot = built[it->second];
  if (const Preset* p = slot.load(std::memory_order_acquire)) return p;
  std::lock_guard<std::mutex> lock(building);
  if (const Preset* p = slot.load(std::memory_order_relaxed)) return p;
  kept.push_back(std::make_unique<const Preset>(preset(pt::kPresets[it->second])));
  slot.store(kept.back().get(), std::memory_order_release);
  return kept.back().get();
}

}  // namespace pptd
