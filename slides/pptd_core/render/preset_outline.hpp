#pragma once
// Outlines of shape elements and image clips: a preset geometry with its guides
// evaluated for the box, or a custom element's own path text, in element-local points.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/path.hpp"

namespace pptd {
struct Preset;
}

namespace pptd::render {

enum class FillMode : std::uint8_t { None = 0, Norm = 1, Lighten = 2, LightenLess = 3, Darken = 4, DarkenLess = 5 };
FillMode fill_mode_from_text(std::string_view text);

struct PresetSubpath {
  Path path;
  bool stroke = true;
  FillMode fill = FillMode::Norm;
};

// None for a name that is not a preset, a guide that fails (warned each time) or no
// usable path; never an empty list.
std::optional<std::vector<PresetSubpath>> build_preset_outline(std::string_view name, std::span<const double> adjustments,
                                                               float width, float height);

// The same for a definition already at hand; `name` only labels the warning.
std::optional<std::vector<PresetSubpath>> build_outline_of_preset(const Preset& preset, std::string_view name,
                                                                  std::span<const double> adjustments, float width,
                                                                  float height);

// An arc of a preset path from the pen (px, py): radii in points, angles in 60000ths
// of a degree, clockwise on the page. A whole number of turns is kept a quarter
// degree short so its ends differ. Returns the new pen.
std::pair<double, double> append_preset_arc(Path& path, double px, double py, double rx, double ry, double st_ang,
                                            double sw_ang);

// The element's `path` (plain or sized), scaled by `viewBox` or the sized form's size.
std::optional<Path> build_custom_outline(const YamlValue& element, float width, float height);

// Scales a path into the box when the size is usable; the path unchanged otherwise.
std::optional<Path> fit_path_to_box(Path path, std::optional<std::pair<double, double>> size, float width, float height);

}  // namespace pptd::render
