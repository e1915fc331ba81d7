#include "pptd_core/convert/richtext/markup_text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "pptd_core/convert/shapes/shape_support.hpp"

namespace pptd::convert::richtext {

// One escaping rule for the markup, shared with the plain text of shapes.
std::string escape_markup(std::string_view text) { return escape_markup_text(text); }

std::string escape_css_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\'') out += "\\'";
    else out += c;
  }
  return out;
}

std::string css_number(double v) {
  if (!std::isfinite(v)) return "0";
  double whole = std::trunc(v);
  char buf[400];
  if (std::fabs(v - whole) < 0x1p-52 && std::fabs(whole) < 9.2e18) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(whole));
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string upper_case(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toUpper();
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool is_blank(std::string_view text) {
  int32_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  int32_t n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace pptd::convert::richtext
