#pragma once
// The installed fonts to try when math text needs a Unicode font, ordered by the
// user's locale: families of the user's own script first, the other CJK scripts
// next, general sans-serif families last.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fontdb/font_database.hpp"

namespace morvel {

enum class ScriptClass { Korean, Japanese, SimplifiedChinese, TraditionalChinese, Cyrillic, Latin, Unknown };
std::string_view script_class_name(ScriptClass c);

struct SystemFontCandidate {
  std::string family;
  std::string path;                      // empty for a face held in memory
  platform::fontdb::FontBytes bytes;     // set for a face held in memory
  std::uint32_t index = 0;
};

ScriptClass classify_locale(std::string_view locale);
// The family names to ask for, in order, each once.
std::vector<std::string_view> locale_family_order(ScriptClass c);

std::pair<ScriptClass, std::vector<SystemFontCandidate>> locale_fallback_fonts(std::string_view locale);
std::pair<ScriptClass, std::vector<SystemFontCandidate>> system_fallback_fonts();

// One database of the installed fonts for the whole process, read-only once built.
const platform::fontdb::Database& shared_font_database();

}  // namespace morvel
