#include "pptd_core/document/text_space.hpp"

namespace pptd {
namespace {

// Decodes one code point of valid UTF-8; *len receives its length. Invalid
// bytes count as themselves and are never white space.
char32_t decode(std::string_view s, std::size_t n, std::size_t* len) {
  unsigned char c = static_cast<unsigned char>(s[n]);
  std::size_t need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n + need > s.size()) need = 1;
  *len = need;
  if (need == 1) return c;
  char32_t cp = c & (0x7F >> need);
  for (std::size_t k = 1; k < need; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[n + k]) & 0x3F);
  return cp;
}

}  // namespace

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0, end = 0, len = 0;
  bool seen = false;
  for (std::size_t n = 0; n < text.size(); n += len) {
    if (!is_unicode_space(decode(text, n, &len))) {
      if (!seen) begin = n;
      seen = true;
      end = n + len;
    }
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

std::string collapse_unicode_space(std::string_view text) {
  std::string out;
  bool pending_space = false;
  std::size_t len = 0;
  for (std::size_t n = 0; n < text.size(); n += len) {
    if (is_unicode_space(decode(text, n, &len))) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(n, len));
  }
  return out;
}

}  // namespace pptd
