#pragma once
// Where the renderer keeps font files between runs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pptd {

using FontWarn = std::function<void(const std::string&)>;

// Prints "warning: {message}" on standard error, the slides logger's line form.
void warn_to_stderr(const std::string& message);

// Folder to search: the option when it names a folder, else VEXA_SLIDES_FONTS_DIR, else
// "fonts" beside the program; each only when it is a folder.
std::optional<std::filesystem::path> resolve_font_dir(const std::optional<std::string>& option,
                                                      const FontWarn& warn = warn_to_stderr);

// Folder to cache into; nothing is checked on disk.
std::optional<std::filesystem::path> default_font_dir();

// Path of the running program as the system reports it (links not resolved).
std::optional<std::filesystem::path> executable_path();

// A setting from the environment with white space trimmed at both ends; unset, blank or
// not valid UTF-8 give nothing.
std::optional<std::string> env_setting(const char* name);
// True when the variable is set and its value is valid UTF-8 (blank included).
bool env_is_set_as_text(const char* name);
// The same test, but the value comes back as set.
std::optional<std::string> env_setting_untrimmed(const char* name);

}  // namespace pptd
