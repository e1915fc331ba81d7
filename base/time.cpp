#include "base/time.hpp"

#include <chrono>

#include "base/number.hpp"

namespace base {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void pad(std::string& out, int64_t v, int width) {
  std::string s = formatInt(v);
  for (int i = static_cast<int>(s.size()); i < width; ++i) out += '0';
  out += s;
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// Howard Hinnant's civil calendar algorithms, in 64-bit.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

std::string formatIsoMs(int64_t ms) {
  const int64_t days = floorDiv(ms, 86400000);
  int64_t rem = ms % 86400000;  // computed apart from days: days * 86400000 can overflow
  if (rem < 0) rem += 86400000;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  std::string out;
  if (y < 0) {
    out += '-';
    pad(out, -y, 4);
  } else {
    pad(out, y, 4);
  }
  out += '-';
  pad(out, m, 2);
  out += '-';
  pad(out, d, 2);
  out += 'T';
  pad(out, rem / 3600000, 2);
  out += ':';
  pad(out, rem / 60000 % 60, 2);
  out += ':';
  pad(out, rem / 1000 % 60, 2);
  out += '.';
  pad(out, rem % 1000, 3);
  out += 'Z';
  return out;
}

std::optional<int64_t> parseIsoMs(std::string_view s, IsoFraction fraction) {
  // The year: four digits, or more (and a sign) for the expanded years that
  // formatIsoMs writes far from the epoch, so every written time reads back.
  size_t yEnd = s.find('-', 1);
  if (yEnd == std::string_view::npos || yEnd < 4 || yEnd > 10) return std::nullopt;
  bool negative = s[0] == '-';
  if (negative && yEnd < 5) return std::nullopt;
  auto year = parseInt(s.substr(negative ? 1 : 0, yEnd - (negative ? 1 : 0)));
  if (!year || s[negative ? 1 : 0] == '+') return std::nullopt;
  int64_t y = negative ? -*year : *year;
  s = s.substr(yEnd - 4);  // the rest lines up as after a four-digit year
  int mo, d, h, mi, sec;
  if (s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  unsigned maxDay = kDays[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0);
  if (static_cast<unsigned>(d) > maxDay || h > 23 || mi > 59 || sec > 59) return std::nullopt;

  size_t pos = 19;
  int64_t fracMs = 0;     // first three fractional digits
  bool restHalf = false;  // the digits beyond them are >= 0.5 ms
  bool restOverHalf = false;
  if (pos < s.size() && s[pos] == '.') {
    if (fraction == IsoFraction::Forbidden) return std::nullopt;
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    size_t n = pos - start;
    if (n == 0) return std::nullopt;
    int64_t firstThree = 0;
    for (size_t i = 0; i < 3; ++i) firstThree = firstThree * 10 + (i < n ? s[start + i] - '0' : 0);
    fracMs = firstThree;
    if (n > 3) {
      restHalf = s[start + 3] >= '5';
      restOverHalf = s[start + 3] > '5';
      for (size_t i = start + 4; i < pos && !restOverHalf; ++i) restOverHalf = restHalf && s[i] != '0';
    }
  } else if (fraction == IsoFraction::Required) {
    return std::nullopt;
  }

  int64_t offsetMin = 0;
  if (pos >= s.size()) return std::nullopt;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offsetMin = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // 128-bit so that the instants near the ends of the int64 range come out exact.
  __extension__ typedef __int128 Wide;
  Wide base = (static_cast<Wide>(days) * 86400 + h * 3600 + mi * 60 + sec - offsetMin * 60) * 1000 + fracMs;
  // Halves away from zero: a negative instant only rounds up past the half.
  if (base >= 0 ? restHalf : restOverHalf) ++base;
  if (base < INT64_MIN || base > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(base);
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace base
