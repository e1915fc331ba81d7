#pragma once
// Preset shape geometries (adjustments, guides, outline paths) keyed by preset name.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace pptd {

// A coordinate as the document writes it: a number, a guide operand, or any other JSON
// value (monostate), which counts as 0 when drawn.
using PresetValue = std::variant<std::monostate, double, std::string>;

struct Pt {
  PresetValue x;
  PresetValue y;
  bool operator==(const Pt&) const = default;
};

struct MoveTo {
  PresetValue x, y;
  bool operator==(const MoveTo&) const = default;
};
struct LnTo {
  PresetValue x, y;
  bool operator==(const LnTo&) const = default;
};
struct QuadBezTo {
  std::vector<Pt> pts;
  bool operator==(const QuadBezTo&) const = default;
};
struct CubicBezTo {
  std::vector<Pt> pts;
  bool operator==(const CubicBezTo&) const = default;
};
struct ArcTo {
  PresetValue wR, hR, stAng, swAng;
  bool operator==(const ArcTo&) const = default;
};
struct Close {
  bool operator==(const Close&) const = default;
};

using Seg = std::variant<MoveTo, LnTo, QuadBezTo, CubicBezTo, ArcTo, Close>;

struct PathDef {
  std::optional<double> w;
  std::optional<double> h;
  std::vector<Seg> path;
  bool stroke = true;
  std::string fill = "norm";
  bool operator==(const PathDef&) const = default;
};

struct Param {
  std::string name;
  std::string fmla;
  bool operator==(const Param&) const = default;
};

struct Preset {
  std::vector<double> defaultValue;
  std::vector<std::string> adjustmentNames;
  std::vector<Param> params;
  std::vector<PathDef> paths;
  bool operator==(const Preset&) const = default;
};

struct PresetNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using PresetTable = std::unordered_map<std::string, Preset, PresetNameHash, std::equal_to<>>;

// Reads a preset document; the error text is the JSON reader's.
base::Result<PresetTable> parse_shape_presets(std::string_view json);

// The compiled-in table, built on first use.
const PresetTable& load_shape_presets();

// Exact name, no trimming or case folding.
const Preset* find_preset(std::string_view name);

}  // namespace pptd
