#pragma once
// ISO-8601 UTC times with milliseconds, from and to signed 64-bit milliseconds
// since the Unix epoch, in pure integer arithmetic (proleptic Gregorian calendar).
//   formatIsoMs(ms) -> "2024-01-02T03:04:05.678Z". Before 1970 it floors (-1 ms is
//     1969-12-31T23:59:59.999Z); years beyond 9999 print in full, negative ones with "-".
//   parseIsoMs(text, fraction) -> ms, or absent. Accepts YYYY-MM-DDTHH:MM:SS, an
//     optional/required/forbidden "." and 1+ digits (rounded to the nearest ms, halves
//     away from zero), then "Z" or "+HH:MM"/"-HH:MM". Out-of-range values give absent.
//   nowMs(): the current wall-clock time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class IsoFraction { Optional, Required, Forbidden };

std::string formatIsoMs(int64_t ms);
std::optional<int64_t> parseIsoMs(std::string_view text, IsoFraction fraction = IsoFraction::Optional);
int64_t nowMs();

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
void civilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

}  // namespace base
