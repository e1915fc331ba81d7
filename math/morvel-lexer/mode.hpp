#pragma once

#include <cstdint>

namespace morvel {

enum class Mode : std::uint8_t { math = 0, text = 1 };

}  // namespace morvel
