#include "pptd_core/convert/part_rewrite.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace pptd::convert {

std::string normalize_xml_part(std::string_view text) {
  auto root = parse_xml_part(text);
  if (!root) return std::string(text);
  resolve_alternate_content(*root);
  return write_xml_element(*root);
}

void resolve_alternate_content(XmlNode& node) {
  for (XmlNode& child : node.children) {
    std::string_view kind = local_name(child.name);
    if (kind == "graphicFrame") continue;
    if (kind == "AlternateContent") {
      const XmlNode* pick = find_child(child, "Choice");
      if (!pick) pick = find_child(child, "Fallback");
      if (pick) {
        XmlNode only = *pick;
        child.children.clear();
        child.children.push_back(std::move(only));
      }
    }
    resolve_alternate_content(child);
  }
}

namespace {

// The colour text goes into attribute text, escaped so that an odd theme
// value cannot change the markup around it.
std::string strip_hashes(std::string_view s) {
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string replace_scheme_color(std::string_view text, std::string_view name, std::string_view hex) {
  // The edits are collected first and applied in one pass, so a large part
  // with many colours is not shifted once per edit.
  const std::string pattern = "schemeClr val=\"" + std::string(name) + "\"";
  const std::string replacement = "srgbClr val=\"" + std::string(hex) + "\"";
  struct Edit {
    std::size_t at;
    std::size_t length;
    std::string with;
  };
  std::vector<Edit> edits;
  std::set<std::size_t> claimed_end_tags;
  std::size_t from = 0;
  while (true) {
    std::size_t p = text.find(pattern, from);
    if (p == std::string_view::npos) break;
    std::size_t lt = p == 0 ? std::string_view::npos : text.rfind('<', p - 1);
    if (lt == std::string_view::npos) break;
    std::string_view prefix = text.substr(lt + 1, p - lt - 1);
    std::size_t gt = text.find('>', p);
    if (gt == std::string_view::npos) break;
    bool self_closing = text[gt - 1] == '/';
    edits.push_back({p, pattern.size(), replacement});
    from = p + pattern.size();
    if (self_closing) continue;
    const std::string end_tag = "</" + std::string(prefix) + "schemeClr>";
    std::size_t e = text.find(end_tag, gt + 1);
    while (e != std::string_view::npos && claimed_end_tags.count(e)) e = text.find(end_tag, e + 1);
    if (e == std::string_view::npos) break;
    claimed_end_tags.insert(e);
    edits.push_back({e, end_tag.size(), "</" + std::string(prefix) + "srgbClr>"});
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const Edit& e : edits) {
    out.append(text.substr(copied, e.at - copied));
    out += e.with;
    copied = e.at + e.length;
  }
  out.append(text.substr(copied));
  return out;
}

std::string resolve_scheme_colors_in_xml(std::string_view input, const ColorMap& map, const ThemeColors& colors) {
  std::string text(input);
  if (!map.empty()) {
    for (const auto& [name, target] : map) {
      if (target == name || colors.empty()) continue;
      auto it = colors.find(target);
      if (it == colors.end()) continue;
      text = replace_scheme_color(text, name, strip_hashes(it->second));
    }
  }
  for (const auto& [name, value] : colors) {
    auto m = map.find(name);
    if (m != map.end() && m->second != name) continue;
    text = replace_scheme_color(text, name, strip_hashes(value));
  }
  return text;
}

std::string normalize_and_resolve_part(std::string_view text, const ColorMap& map, const ThemeColors& colors) {
  return resolve_scheme_colors_in_xml(normalize_xml_part(text), map, colors);
}

}  // namespace pptd::convert
