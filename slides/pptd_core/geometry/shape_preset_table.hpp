#pragma once
// The preset table in compiled-in form, written by generator/gen_shape_preset_table.py
// at build time from shape_presets.json: the first shape drawn builds the table from
// these arrays instead of parsing a quarter megabyte of JSON.

#include <cstdint>

namespace pptd::preset_table {

// A coordinate: `code % 4` is 0 for "no value", 1 for kNumbers[code / 4], 2 for kStrings[code / 4].
using ValueCode = std::uint32_t;
inline constexpr ValueCode kNoValue = 0;

enum class SegKind : std::uint8_t { MoveTo, LnTo, QuadBezTo, CubicBezTo, ArcTo, Close };

// `values` holds x, y (moveTo, lnTo), the points' x and y in turn, or wR, hR, stAng, swAng.
struct SegRecord {
  SegKind kind;
  std::uint32_t first_value, value_count;
};

struct PathRecord {
  ValueCode w, h;  // kNoValue when absent, else a number
  bool stroke;
  std::uint32_t fill;  // into kStrings
  std::uint32_t first_seg, seg_count;
};

struct PresetRecord {
  std::uint32_t name;  // into kStrings
  std::uint32_t first_default, default_count;  // into kNumbers
  std::uint32_t first_adjustment, adjustment_count;  // into kStringRefs
  std::uint32_t first_param, param_count;  // name and formula pairs in kStringRefs
  std::uint32_t first_path, path_count;
};

extern const char* const kStrings[];
extern const double kNumbers[];
extern const std::uint32_t kStringRefs[];
extern const ValueCode kValues[];
extern const SegRecord kSegs[];
extern const PathRecord kPaths[];
// In name order, the order the JSON reader yields them.
extern const PresetRecord kPresets[];
extern const std::uint32_t kPresetCount;

}  // namespace pptd::preset_table
