#pragma once
// Locale-free number text (to_chars/from_chars) and checked double-to-integer
// conversions that never hit undefined behaviour.
//   formatInt, formatDouble (shortest round-trip text, integral values without ".0",
//   absent for NaN/infinity), parseInt, parseDouble (whole text only),
//   exactInt64 (integral and in range), roundHalfAwayInt64 (halves away from zero,
//   absent when NaN or out of range).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string formatInt(int64_t v);
std::string formatUInt(uint64_t v);
std::optional<std::string> formatDouble(double v);

std::optional<int64_t> parseInt(std::string_view text);
std::optional<uint64_t> parseUInt(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// True when v is finite and lies in [-2^63, 2^63), i.e. a cast to int64_t is defined.
bool fitsInt64(double v);
std::optional<int64_t> exactInt64(double v);
std::optional<int64_t> roundHalfAwayInt64(double v);

// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);

}  // namespace base
