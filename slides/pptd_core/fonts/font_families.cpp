#include "pptd_core/fonts/font_families.hpp"

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/white_space.hpp"

namespace pptd {
namespace {

constexpr std::string_view kDeclaration = "font-family:";

bool is_quote(char c) { return c == '\'' || c == '"'; }

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
    out.append(s.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

bool declaration_at(std::string_view s, std::size_t at) {
  for (std::size_t k = 0; k < kDeclaration.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDeclaration[k]) return false;
  }
  return true;
}

void split_and_add(std::string_view list, FontFamilySet& families) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    add_font_family_name(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start),
                         families);
    if (comma == std::string_view::npos) return;
    start = comma + 1;
  }
}

void scan_css(const std::string& original, FontFamilySet& families) {
  std::string decoded;
  std::string_view s = original;
  if (original.find("&quot;") != std::string::npos || original.find("&#39;") != std::string::npos) {
    decoded = replace_all(replace_all(original, "&quot;", "\""), "&#39;", "'");
    s = decoded;
  }
  if (s.size() < kDeclaration.size()) return;
  for (std::size_t at = 0; at + kDeclaration.size() <= s.size(); ++at) {
    if (!declaration_at(s, at)) continue;
    std::string_view rest = trim_white_space_start(s.substr(at + kDeclaration.size()));
    while (!rest.empty() && is_quote(rest.front())) rest.remove_prefix(1);
    const std::size_t stop = rest.find_first_of(";'\"");
    split_and_add(rest.substr(0, stop), families);
    at += kDeclaration.size() - 1;  // go on right after the colon
  }
}

}  // namespace

std::string_view trim_quotes(std::string_view text) {
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return text;
}

void add_font_family_name(std::string_view text, FontFamilySet& families) {
  const std::string_view name = trim_white_space(trim_quotes(trim_white_space(text)));
  if (!name.empty()) families.emplace(name);
}

void collect_font_families(const YamlValue& value, FontFamilySet& families) {
  if (value.is_sequence()) {
    for (const auto& item : value.items()) collect_font_families(item, families);
    return;
  }
  if (!value.is_mapping()) return;
  for (const auto& pair : value.pairs()) {
    const YamlValue& key = pair.key.untagged();
    const YamlValue& entry = pair.value;
    if (key.is_string() && key.as_string() == "fontFamily") {
      if (entry.is_mapping()) {
        for (const char* part : {"latin", "ea"}) {
          const YamlValue* v = yaml_lookup(entry, part);
          if (v != nullptr && v->is_string()) add_font_family_name(v->as_string(), families);
        }
      } else if (entry.is_string()) {
        split_and_add(entry.as_string(), families);
      }
    } else if (const YamlValue& plain = entry.untagged(); plain.is_string()) {
      scan_css(plain.as_string(), families);
    }
    collect_font_families(entry, families);
  }
}

}  // namespace pptd
