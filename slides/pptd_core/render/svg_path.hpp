#pragma once
// Our reader of SVG path data (icon glyphs, custom shapes, image clips): a tokenizer
// lenient with separators and an interpreter strict about arguments. Any error makes
// the whole path none.

#include <optional>
#include <string_view>
#include <utility>

#include "pptd_core/render/path.hpp"

namespace pptd::render {

std::optional<Path> parse_svg_path(std::string_view text);

struct SizedPath {
  double width = 0, height = 0;
  Path path;
};
// "W,H;path data": the coordinate size in front of the path.
std::optional<SizedPath> parse_sized_path(std::string_view text);

// Path data with the size in front, else plain path data; `size` is none for the latter.
struct PathAndSize {
  Path path;
  std::optional<std::pair<double, double>> size;
};
std::optional<PathAndSize> parse_path_and_size(std::string_view text);

// Finished path or none: fewer than two verbs or a coordinate that is not finite.
std::optional<Path> finish_path(Path path);

}  // namespace pptd::render
