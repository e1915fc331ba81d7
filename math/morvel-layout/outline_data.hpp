#pragma once
// Outline texts (1000 units per em, y down) derived from the embedded math
// faces by generator/make_outline_data; the tables live in outline_data.cpp.

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvel {

// A stretchy piece, 400 em long, by its piece name ("leftarrow", ...).
std::optional<std::string_view> stretchy_piece_outline(std::string_view name);

enum class WideAccent : std::uint8_t { hat = 0, check = 1, tilde = 2 };
// The i-th (1 to 4) outline of a wide-accent family, drawn in its view box.
std::string_view wide_accent_outline(WideAccent family, int i);

// The \vec arrow: 471 units wide, 714 deep below y 0.
std::string_view vec_outline();

// A tall delimiter template ("lparen", "rparen", "lfloor", "rfloor",
// "lceil", "rceil"): path text with "{}" holes for its middle heights.
std::optional<std::string_view> tall_delimiter_template(std::string_view name);

}  // namespace morvel
