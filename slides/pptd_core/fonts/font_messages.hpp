#pragma once
// Every text this module reports, in one place.

#include <string>
#include <string_view>

namespace pptd::font_messages {

inline std::string font_dir_ignored(std::string_view value) {
  return "字体目录 " + std::string(value) + " 不是有效目录，忽略";
}
inline std::string request_failed(std::string_view url, std::string_view why) {
  return "request failed " + std::string(url) + ": " + std::string(why);
}
inline std::string request_failed_status(long status, std::string_view url) {
  return "request failed (HTTP " + std::to_string(status) + "): " + std::string(url);
}
inline std::string read_failed(std::string_view url, std::string_view why) {
  return "failed to read response " + std::string(url) + ": " + std::string(why);
}
inline std::string response_too_large(std::size_t limit_mib, std::string_view url) {
  return "response exceeds the " + std::to_string(limit_mib) + " MiB limit: " + std::string(url);
}
inline std::string not_a_font(std::string_view url) {
  return "downloaded data is not a valid TTF/OTF font: " + std::string(url);
}

}  // namespace pptd::font_messages
