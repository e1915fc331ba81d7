#include <cstdlib>

#include <unicode/utf8.h>

#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/fonts/white_space.hpp"

namespace pptd {
namespace {

bool valid_utf8(std::string_view s) {
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> env_setting(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr || !valid_utf8(raw)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool env_is_set_as_text(const char* name) {
  const char* raw = std::getenv(name);
  return raw != nullptr && valid_utf8(raw);
}

std::optional<std::string> env_setting_untrimmed(const char* name) {
  if (!env_setting(name)) return std::nullopt;
  return std::string(std::getenv(name));
}

}  // namespace pptd
