#include "platform/locale.hpp"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {
// A POSIX locale name as a tag: language, script and region only.
std::string tag_from_posix_locale(std::string_view name) {
  auto cut = name.find_first_of(".@");
  std::string tag(name.substr(0, cut));
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}
}  // namespace

std::vector<std::string> preferred_languages(const EnvironmentLookup& getenv) {
  std::vector<std::string> tags;
  auto add = [&](std::string_view name) {
    if (name.empty()) return;
    std::string tag = tag_from_posix_locale(name);
    if (tag.empty() || tag == "C" || tag == "POSIX") return;
    tags.push_back(std::move(tag));
  };
  if (const char* list = getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = getenv(var)) add(value);
  return tags;
}

std::vector<std::string> preferred_languages() {
  return preferred_languages([](const char* name) { return std::getenv(name); });
}

std::optional<std::string> preferred_language() {
  auto tags = preferred_languages();
  if (tags.empty()) return std::nullopt;
  return std::move(tags.front());
}

}  // namespace platform
