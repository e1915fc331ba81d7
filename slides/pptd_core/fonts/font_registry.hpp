#pragma once
// The fonts the program knows how to fetch, and the office/system font names it maps onto them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pptd {

struct FontRegistryEntry {
  std::string value;
  std::vector<std::string> aliasList;
  std::string embed;
  std::string file;
  std::string ttf;
  std::string family;
};

struct FontSubstitution {
  std::string_view name;
  std::span<const std::string_view> aliases;
  std::string_view target;
  bool bold;
  // Other families of the same metrics the system may have instead of the target.
  std::span<const std::string_view> twins = {};
};

// Parses the embedded registry once; a defective build stops the process here.
const std::vector<FontRegistryEntry>& load_font_registry();

// The registry in table order.
inline const std::vector<FontRegistryEntry>& font_registry_entries() { return load_font_registry(); }

const FontRegistryEntry* find_registry_font(std::string_view name);

std::span<const FontSubstitution> font_substitutions();
const FontSubstitution* find_font_substitution(std::string_view name);
bool family_matches_entry(const FontSubstitution& row, std::string_view name);

// Full Unicode lower-casing, the comparison both tables use.
std::string lowercase_font_name(std::string_view name);

}  // namespace pptd
