#include "pptd_core/document/archive_path.hpp"

#include <vector>

namespace pptd {
namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool scheme_char(char c) {
  return ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

base::Result<std::string> normalize_archive_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return base::fail("Invalid archive path: " + std::string(path));
  }
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  const std::string unsafe = "Refusing to read unsafe archive path: " + p;
  if (p.front() == '/') return base::fail(unsafe);
  // A URL scheme or a drive letter before the first colon.
  if (std::size_t colon = p.find(':'); colon != std::string::npos && colon > 0 && ascii_letter(p[0])) {
    bool scheme = true;
    for (std::size_t n = 0; n < colon; ++n) scheme = scheme && scheme_char(p[n]);
    if (scheme) return base::fail(unsafe);
  }
  std::vector<std::string_view> parts;
  std::string_view rest = p;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "..") return base::fail(unsafe);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.empty()) return base::fail("Invalid archive path: " + p);
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace pptd
