#include "platform/desktop/x11/x11_text_forms.hpp"

#include "base/utf.hpp"

namespace platform::desktop::x11 {
namespace {

// Walks valid UTF-8: runs of bytes that `plain` takes go to `run` whole, every other
// character to `each` (megabytes of text mostly ASCII go by in runs).
template <typename Plain, typename Run, typename Each>
void scan(std::string_view s, Plain plain, Run run, Each each) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i;
    while (j < s.size() && plain(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) {
      run(s.substr(i, j - i));
      i = j;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    each(c);
    i += n;
  }
}

void appendEscape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  const int digits = c <= 0xffff ? 4 : 8;
  char buf[10] = {'\\', digits == 4 ? 'u' : 'U'};
  for (int i = 0; i < digits; ++i) buf[2 + i] = kHex[(c >> (4 * (digits - 1 - i))) & 0xf];
  out.append(buf, static_cast<std::size_t>(2 + digits));
}

// The text as STRING and compound text may hold it: line ends as newlines, and no control
// but tab and newline. Runs of printable ASCII go to `run`, other characters kept to `each`.
template <typename Run, typename Each>
void scanLegacy(std::string_view s, Run run, Each each) {
  bool afterCr = false;
  scan(
      s, [](unsigned char b) { return (b >= 0x20 && b < 0x7f) || b == '\t' || b == '\n'; },
      [&](std::string_view r) {
        if (afterCr && r.front() == '\n') r.remove_prefix(1);
        afterCr = false;
        if (!r.empty()) run(r);
      },
      [&](char32_t c) {
        afterCr = c == '\r';
        if (afterCr)
          each(U'\n');
        else if (c >= 0xa0)
          each(c);
      });
}

}  // namespace

std::optional<std::string> latin1Form(std::string_view utf8) {
  if (!base::isValidUtf8(utf8)) return std::nullopt;
  std::string out;
  out.reserve(utf8.size() * 2);
  scanLegacy(
      utf8, [&](std::string_view r) { out += r; },
      [&](char32_t c) {
        if (c < 0x100)
          out.push_back(static_cast<char>(c));
        else
          appendEscape(out, c);
      });
  return out;
}

std::optional<std::string> compoundTextForm(std::string_view utf8) {
  if (!base::isValidUtf8(utf8)) return std::nullopt;
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  bool inUtf8 = false;
  const auto segment = [&](bool utf8Segment) {
    if (utf8Segment != inUtf8) out += utf8Segment ? "\x1b%G" : "\x1b%@";
    inUtf8 = utf8Segment;
  };
  scanLegacy(
      utf8,
      [&](std::string_view r) {
        segment(false);
        out += r;
      },
      [&](char32_t c) {
        segment(c >= 0x100);
        if (inUtf8)
          base::appendUtf8(out, c);
        else
          out.push_back(static_cast<char>(c));
      });
  segment(false);
  return out;
}

std::optional<std::string> asciiForm(std::string_view utf8) {
  if (!base::isValidUtf8(utf8)) return std::nullopt;
  std::string out;
  out.reserve(utf8.size() * 2);
  scan(
      utf8, [](unsigned char b) { return b < 0x80; }, [&](std::string_view r) { out += r; },
      [&](char32_t c) { appendEscape(out, c); });
  return out;
}

std::size_t nonAsciiCharacters(std::string_view utf8) {
  std::size_t n = 0;
  for (char ch : utf8) n += static_cast<unsigned char>(ch) >= 0xc0;
  return n;
}

}  // namespace platform::desktop::x11
