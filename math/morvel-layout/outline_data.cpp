// Placeholder until the generator writes the outlines.
#include "morvel-layout/outline_data.hpp"

namespace morvel {
std::optional<std::string_view> stretchy_piece_outline(std::string_view) { return std::nullopt; }
std::string_view wide_accent_outline(WideAccent, int) { return {}; }
std::string_view vec_outline() { return {}; }
std::optional<std::string_view> tall_delimiter_template(std::string_view) { return std::nullopt; }
}  // namespace morvel
