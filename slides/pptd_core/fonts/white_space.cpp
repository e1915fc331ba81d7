#include "pptd_core/fonts/white_space.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pptd {

std::string_view trim_white_space_start(std::string_view s) {
  const auto n = static_cast<int32_t>(s.size());
  int32_t start = 0;
  while (start < n) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s.data(), next, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  return s.substr(static_cast<std::size_t>(start));
}

std::string_view trim_white_space(std::string_view text) {
  std::string_view s = trim_white_space_start(text);
  auto end = static_cast<int32_t>(s.size());
  while (end > 0) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s.data(), 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return s.substr(0, static_cast<std::size_t>(end));
}

}  // namespace pptd
