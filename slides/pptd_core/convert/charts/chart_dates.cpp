#include "pptd_core/convert/charts/chart_dates.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/time.hpp"

namespace pptd::convert::charts {
namespace {

enum class Kind { literal, year, month, day, hour, minute, second, fraction, am_pm };

struct Token {
  Kind kind = Kind::literal;
  std::string text;   // literal text; for am_pm the marker as written
  std::size_t count = 0;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[at + i]) != prefix[i]) return false;
  return true;
}

// One UTF-8 character starting at `at`.
std::size_t char_length(std::string_view s, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - at);
}

// The first section of the code (up to an unquoted ";").
std::string_view first_section(std::string_view code) {
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '\\') ++i;
    else if (!quoted && c == ';') return code.substr(0, i);
  }
  return code;
}

Kind letter_kind(char c) {
  switch (lower(c)) {
    case 'y': return Kind::year;
    case 'm': return Kind::month;
    case 'd': return Kind::day;
    case 'h': return Kind::hour;
    case 's': return Kind::second;
    default: return Kind::literal;
  }
}

void add_literal(std::vector<Token>& out, std::string_view text) {
  if (!out.empty() && out.back().kind == Kind::literal) out.back().text += text;
  else out.push_back({Kind::literal, std::string(text), 0});
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) end = s.size();
      add_literal(out, s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\' && i + 1 < s.size()) {
      std::size_t n = char_length(s, i + 1);
      add_literal(out, s.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '_' && i + 1 < s.size()) {
      add_literal(out, " ");
      i += 1 + char_length(s, i + 1);
    } else if (c == '*' && i + 1 < s.size()) {
      i += 1 + char_length(s, i + 1);
    } else if (c == '[') {
      std::size_t end = s.find(']', i);
      if (end == std::string_view::npos) end = s.size();
      std::string_view inner = s.substr(i + 1, end - i - 1);
      if (!inner.empty() && inner.front() == '$') {
        // Currency and locale: "[$€-407]" shows "€", "[$-409]" nothing.
        add_literal(out, inner.substr(1, inner.find('-') == std::string_view::npos ? std::string_view::npos : inner.find('-') - 1));
      } else if (!inner.empty() && letter_kind(inner.front()) != Kind::literal &&
                 inner.find_first_not_of(inner.front()) == std::string_view::npos) {
        // Elapsed time ("[h]"): shown as the plain field.
        out.push_back({letter_kind(inner.front()), {}, inner.size()});
      }
      i = end + 1;
    } else if (starts_with_nocase(s, i, "am/pm")) {
      out.push_back({Kind::am_pm, std::string(s.substr(i, 5)), 0});
      i += 5;
    } else if (starts_with_nocase(s, i, "a/p")) {
      out.push_back({Kind::am_pm, std::string(s.substr(i, 3)), 0});
      i += 3;
    } else if (letter_kind(c) != Kind::literal) {
      std::size_t n = 1;
      while (i + n < s.size() && lower(s[i + n]) == lower(c)) ++n;
      out.push_back({letter_kind(c), {}, n});
      i += n;
    } else if (c == '.' && i + 1 < s.size() && s[i + 1] == '0' && !out.empty() && out.back().kind == Kind::second) {
      std::size_t n = 0;
      while (i + 1 + n < s.size() && s[i + 1 + n] == '0') ++n;
      out.push_back({Kind::fraction, {}, n});
      i += 1 + n;
    } else {
      std::size_t n = char_length(s, i);
      add_literal(out, s.substr(i, n));
      i += n;
    }
  }
  // "m" and "mm" next to hours or seconds are minutes.
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k].kind != Kind::month || out[k].count > 2) continue;
    std::size_t p = k;
    while (p > 0 && out[p - 1].kind == Kind::literal) --p;
    std::size_t n = k + 1;
    while (n < out.size() && out[n].kind == Kind::literal) ++n;
    if ((p > 0 && out[p - 1].kind == Kind::hour) || (n < out.size() && out[n].kind == Kind::second))
      out[k].kind = Kind::minute;
  }
  return out;
}

std::string padded(std::int64_t v, std::size_t width) {
  std::string t = std::to_string(v);
  while (t.size() < width) t.insert(t.begin(), '0');
  return t;
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Moment {
  std::int64_t year = 0;
  unsigned month = 1, day = 1, weekday = 0;
  std::int64_t hour = 0, minute = 0, second = 0, millis = 0;
};

// Serial day 1 of the 1900 system is 1900-01-01, and it counts a 29 February
// 1900 (serial 60) that never was; serial 0 shows as the day before the 1st.
Moment moment_of(std::int64_t days, std::int64_t millis_of_day, bool date1904) {
  Moment m;
  if (date1904) {
    base::civilFromDays(base::daysFromCivil(1904, 1, 1) + days, m.year, m.month, m.day);
    m.weekday = static_cast<unsigned>((days + 5) % 7);
  } else {
    if (days == 0) {
      m.year = 1900, m.month = 1, m.day = 0;
    } else if (days == 60) {
      m.year = 1900, m.month = 2, m.day = 29;
    } else {
      base::civilFromDays(base::daysFromCivil(1899, 12, days < 60 ? 31 : 30) + days, m.year, m.month, m.day);
    }
    m.weekday = static_cast<unsigned>((days + 6) % 7);
  }
  m.hour = millis_of_day / 3600000;
  m.minute = millis_of_day / 60000 % 60;
  m.second = millis_of_day / 1000 % 60;
  m.millis = millis_of_day % 1000;
  return m;
}

}  // namespace

std::optional<std::string> format_date_serial(std::string_view format_code, double serial, bool date1904) {
  std::string_view section = first_section(format_code);
  std::vector<Token> tokens = tokenize(section);
  bool has_field = false, twelve_hour = false, fraction = false;
  for (const Token& t : tokens) {
    if (t.kind != Kind::literal && t.kind != Kind::am_pm && t.kind != Kind::fraction) has_field = true;
    if (t.kind == Kind::am_pm) twelve_hour = true;
    if (t.kind == Kind::fraction) fraction = true;
  }
  // "General" holds the letters d and e only as a word, never as fields.
  if (!has_field || starts_with_nocase(section, 0, "general")) return std::nullopt;
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return std::nullopt;

  std::int64_t millis = std::llround(serial * 86400000.0);
  // Without a fraction field the seconds are rounded, as the fields show them.
  if (!fraction) millis = (millis + 500) / 1000 * 1000;
  const Moment m = moment_of(millis / 86400000, millis % 86400000, date1904);

  std::string out;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Kind::literal: out += t.text; break;
      case Kind::year: out += t.count <= 2 ? padded(m.year % 100, 2) : padded(m.year, 4); break;
      case Kind::month:
        if (t.count <= 2) out += padded(m.month, t.count);
        else if (t.count == 3) out += std::string(kMonths[m.month - 1]).substr(0, 3);
        else if (t.count == 5) out += kMonths[m.month - 1][0];
        else out += kMonths[m.month - 1];
        break;
      case Kind::day:
        if (t.count <= 2) out += padded(m.day, t.count);
        else if (t.count == 3) out += std::string(kDays[m.weekday]).substr(0, 3);
        else out += kDays[m.weekday];
        break;
      case Kind::hour: {
        std::int64_t h = m.hour;
        if (twelve_hour) h = h % 12 == 0 ? 12 : h % 12;
        out += padded(h, std::min<std::size_t>(t.count, 2));
        break;
      }
      case Kind::minute: out += padded(m.minute, std::min<std::size_t>(t.count, 2)); break;
      case Kind::second: out += padded(m.second, std::min<std::size_t>(t.count, 2)); break;
      case Kind::fraction: out += "." + padded(m.millis, 3).substr(0, std::min<std::size_t>(t.count, 3)); break;
      case Kind::am_pm: {
        const bool pm = m.hour >= 12;
        const bool lower_case = t.text.front() == 'a' || t.text.front() == 'p';
        std::string mark = t.text.size() == 3 ? (pm ? "P" : "A") : (pm ? "PM" : "AM");
        if (lower_case)
          for (char& c : mark) c = lower(c);
        out += mark;
        break;
      }
    }
  }
  return out;
}

}  // namespace pptd::convert::charts
