#pragma once
// The user's preferred languages, the one reading of the locale for the whole
// program (the recording interface texts and the math fallback fonts use it).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using EnvironmentLookup = std::function<const char*(const char*)>;

// Language tags from LANGUAGE (a colon-separated list), LC_ALL, LC_MESSAGES and LANG
// in that order; C and POSIX are skipped and POSIX locale names ("zh_TW.UTF-8",
// "sr_RS@latin") become tags ("zh-TW", "sr-RS").
std::vector<std::string> preferred_languages(const EnvironmentLookup& getenv);
std::vector<std::string> preferred_languages();

// The first preferred language; nothing when the list is empty.
std::optional<std::string> preferred_language();

}  // namespace platform
