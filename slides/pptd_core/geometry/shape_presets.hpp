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
};

struct MoveTo {
  PresetValue x, y;
};
struct LnTo {
  PresetValue x, y;
};
struct QuadBezTo {
  std::vector<Pt> pts;
};
struct CubicBezTo {
  std::vector<Pt> pts;
};
struct ArcTo {
  PresetValue wR, hR, stAng, swAng;
};
struct Close {};

using Seg = std::variant<MoveTo, LnTo, QuadBezTo, CubicBezTo, ArcTo, Close>;

struct PathDef {
  std::optional<double> w;
  std::optional<double> h;
  std::vector<Seg> path;
  bool stroke = true;
  std::string fill = "norm";
};

struct Param {
  std::string name;
  std::string fmla;
};

struct Preset {
  std::vector<double> defaultValue;
  std::vector<std::string> adjustmentNames;
  std::vector<Param> params;
  std::vector<PathDef> paths;
};

struct PresetNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using PresetTable = std::unordered_map<std::string, Preset, PresetNameHash, std::equal_to<>>;

// Reads a preset document; the error text is the JSON reader's.
base::Result<PresetTable> parse_shape_presets(std::string_view json);

// The embedded table, built on first use; a defective build stops the process.
const PresetTable& load_shape_presets();

// Exact name, no trimming or case folding.
const Preset* find_preset(std::string_view name);

}  // namespace pptd
