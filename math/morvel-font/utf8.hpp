#pragma once
// Decoding of the first UTF-8 sequence of a text.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvel {

struct Utf8Char {
  std::uint32_t code_point = 0;
  std::size_t length = 0;  // bytes taken by the sequence
  bool valid = false;      // a complete, shortest-form sequence of a scalar value
};

Utf8Char decode_utf8(std::string_view text);

}  // namespace morvel
