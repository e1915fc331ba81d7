#include "pptd_core/fonts/font_url.hpp"

#include <unicode/utf8.h>

#include "base/number.hpp"
#include "pptd_core/fonts/font_dir.hpp"

namespace pptd {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Invalid sequences become U+FFFD, one per maximal ill-formed subpart.
std::string lossy_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto n = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes.data(), i, n, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return out;
}

}  // namespace

std::string percent_encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text, bool plus_as_blank) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = base::hexDigitValue(text[i + 1]);
      const int lo = base::hexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += (c == '+' && plus_as_blank) ? ' ' : c;
  }
  return lossy_utf8(bytes);
}

bool has_path_separator(std::string_view text) {
  return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

std::string preset_font_url(std::string_view value) {
  std::string base = env_setting_untrimmed("PPTD_PRESET_FONT_CDN_BASE_URL").value_or(std::string(kDefaultFontCdnBaseUrl));
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string prefix = env_setting_untrimmed("PPTD_PRESET_FONT_CDN_PREFIX").value_or(std::string(kDefaultFontCdnPrefix));
  std::size_t a = 0, b = prefix.size();
  while (a < b && prefix[a] == '/') ++a;
  while (b > a && prefix[b - 1] == '/') --b;
  const std::string path = prefix.substr(a, b - a) + "/" + std::string(value) + ".ttf";

  std::string encoded;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    encoded += percent_encode_segment(std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    encoded += '/';
    start = slash + 1;
  }
  return base + "/" + encoded;
}

}  // namespace pptd
