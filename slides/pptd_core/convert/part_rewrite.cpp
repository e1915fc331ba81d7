#include "pptd_core/convert/part_rewrite.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "base/utf.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace pptd::convert {

std::string normalize_xml_part(std::string_view text) {
  auto root = parse_xml_part(text);
  if (!root) return std::string(text);
  resolve_alternate_content(*root);
  return write_xml_element(*root);
}

namespace {

constexpr std::string_view kChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// Whether a branch holds anything the element passes turn into an element:
// shapes, connectors, pictures, tables and the charts they read (an extension
// chart or a diagram frame gives nothing).
bool gives_element(const XmlNode& node) {
  for (const XmlNode& child : node.children) {
    std::string_view kind = local_name(child.name);
    if (kind == "sp" || kind == "cxnSp" || kind == "pic") return true;
    if (kind == "graphicFrame") {
      if (find_descendant(child, "tbl")) return true;
      const XmlNode* data = find_descendant(child, "graphicData");
      if (data && node_attr(*data, "uri") == kChartUri) return true;
      continue;
    }
    if (gives_element(child)) return true;
  }
  return false;
}

}  // namespace

namespace {

// The namespaces whose elements the converter reads. A choice that needs any
// other (a PDF picture, ink, a 3-D model, a newer chart kind) is passed over.
bool reads_namespace(std::string_view uri) {
  static constexpr std::string_view kRead[] = {
      "http://schemas.openxmlformats.org/presentationml/2006/main",
      "http://schemas.openxmlformats.org/drawingml/2006/main",
      "http://schemas.openxmlformats.org/drawingml/2006/chart",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "http://schemas.openxmlformats.org/officeDocument/2006/math",
      "http://schemas.openxmlformats.org/markup-compatibility/2006",
      "http://purl.oclc.org/ooxml/presentationml/main",
      "http://purl.oclc.org/ooxml/drawingml/main",
      "http://purl.oclc.org/ooxml/drawingml/chart",
      "http://purl.oclc.org/ooxml/officeDocument/relationships",
      "http://purl.oclc.org/ooxml/officeDocument/math",
      // Office math in shapes sits in this namespace's container.
      "http://schemas.microsoft.com/office/drawing/2010/main",
  };
  for (std::string_view known : kRead)
    if (uri == known) return true;
  return false;
}

// Namespace declarations in scope, innermost last.
using NamespaceScope = std::vector<std::pair<std::string_view, std::string_view>>;

void push_declarations(const XmlNode& node, NamespaceScope& scope) {
  for (const auto& [key, value] : node.attributes) {
    if (key == "xmlns") scope.emplace_back(std::string_view(), value);
    else if (key.size() > 6 && key.compare(0, 6, "xmlns:") == 0) scope.emplace_back(std::string_view(key).substr(6), value);
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether every prefix a choice's Requires names is one the converter reads.
// A prefix nothing declares names no namespace and does not count against it.
bool choice_is_readable(const XmlNode& choice, NamespaceScope& scope) {
  auto requires_attr = node_attr(choice, "Requires");
  if (!requires_attr) return true;
  const std::size_t outer = scope.size();
  push_declarations(choice, scope);
  bool readable = true;
  std::string_view rest = *requires_attr;
  while (readable && !rest.empty()) {
    std::size_t start = 0;
    while (start < rest.size() && is_space(rest[start])) ++start;
    std::size_t stop = start;
    while (stop < rest.size() && !is_space(rest[stop])) ++stop;
    std::string_view prefix = rest.substr(start, stop - start);
    rest.remove_prefix(stop);
    if (prefix.empty()) break;
    for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
      if (it->first != prefix) continue;
      readable = reads_namespace(it->second);
      break;
    }
  }
  scope.resize(outer);
  return readable;
}

void resolve_alternate_content_in(XmlNode& node, NamespaceScope& scope) {
  static const std::uint64_t kAlternateMark = xml_name_mark("AlternateContent");
  if (!(node.names_below & kAlternateMark)) return;
  const std::size_t outer = scope.size();
  push_declarations(node, scope);
  for (XmlNode& child : node.children) {
    std::string_view kind = local_name(child.name);
    if (kind == "graphicFrame") continue;
    if (kind == "AlternateContent") {
      const std::size_t inner = scope.size();
      push_declarations(child, scope);
      const XmlNode* first_choice = nullptr;
      const XmlNode* readable = nullptr;
      const XmlNode* fallback = nullptr;
      for (const XmlNode& branch : child.children) {
        std::string_view branch_kind = local_name(branch.name);
        if (branch_kind == "Choice") {
          if (!first_choice) first_choice = &branch;
          if (!readable && choice_is_readable(branch, scope)) readable = &branch;
        } else if (branch_kind == "Fallback" && !fallback) {
          fallback = &branch;
        }
      }
      scope.resize(inner);
      // With neither a readable choice nor a fallback, the first choice is kept
      // rather than nothing.
      const XmlNode* pick = readable ? readable : fallback ? fallback : first_choice;
      // A choice nothing here can draw would leave a blank where the fallback shows.
      if (pick != fallback && fallback && !gives_element(*pick) && gives_element(*fallback)) pick = fallback;
      if (pick) {
        // pick is one of child's own children: moved out, not copied.
        XmlNode only = std::move(const_cast<XmlNode&>(*pick));
        child.children.clear();
        child.children.push_back(std::move(only));
      }
    }
    resolve_alternate_content_in(child, scope);
  }
  scope.resize(outer);
}

}  // namespace

void resolve_alternate_content(XmlNode& node) {
  NamespaceScope scope;
  resolve_alternate_content_in(node, scope);
}

namespace {

// The colour text goes into attribute text, escaped so that an odd theme
// value cannot change the markup around it.
std::string strip_hashes(std::string_view s) {
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  std::string out;
  append_xml_escaped(out, s, true);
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

namespace {

// The scheme names the rewrite answers, each with its attribute text, in the
// order the text rewrite applies them.
std::vector<std::pair<std::string, std::string>> scheme_color_edits(const ColorMap& map, const ThemeColors& colors) {
  std::vector<std::pair<std::string, std::string>> edits;
  if (!map.empty()) {
    for (const auto& [name, target] : map) {
      if (target == name || colors.empty()) continue;
      auto it = colors.find(target);
      if (it == colors.end()) continue;
      edits.emplace_back(name, strip_hashes(it->second));
    }
  }
  for (const auto& [name, value] : colors) {
    auto m = map.find(name);
    if (m != map.end() && m->second != name) continue;
    edits.emplace_back(name, strip_hashes(value));
  }
  return edits;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr std::string_view kSchemeTag = "schemeClr";

// Whether rewriting the tree gives what rewriting its text gives. The text
// rewrite also matches the pattern inside character data, and pairs a colour
// with the next end tag of its name, which is another element's when colour
// elements nest; such parts keep the text rewrite.
bool tree_rewrite_is_exact(const XmlNode& node, bool inside_scheme) {
  if (node.text.find("schemeClr val=\"") != std::string::npos) return false;
  const bool scheme = ends_with(node.name, kSchemeTag);
  if (scheme && inside_scheme) return false;
  for (const XmlNode& c : node.children) {
    if (!tree_rewrite_is_exact(c, inside_scheme || scheme)) return false;
  }
  return true;
}

using SchemeValues = std::map<std::string, std::string, std::less<>>;  // name as written -> new value

// The text rewrite turns `<p:schemeClr val="name"` into `<p:srgbClr val="value"`
// where val is the first attribute as written (attributes go out in key order)
// and its written text is the name. Returns the search marks of the new names
// of node and its descendants, which the elements above them take on.
std::uint64_t rewrite_scheme_elements(XmlNode& node, const SchemeValues& values) {
  std::uint64_t renamed = 0;
  if (ends_with(node.name, kSchemeTag) && !node.attributes.empty() && node.attributes.begin()->first == "val") {
    const std::string_view val = node.attributes.begin()->second;
    const bool plain = val.find_first_of("&<>\"") == std::string_view::npos;
    std::string written;
    if (!plain) append_xml_escaped(written, val, true);
    auto it = values.find(plain ? val : std::string_view(written));
    if (it != values.end()) {
      node.name.replace(node.name.size() - kSchemeTag.size(), kSchemeTag.size(), "srgbClr");
      node.attributes.set("val", it->second);
      renamed = xml_name_mark(local_name(node.name));
    }
  }
  std::uint64_t below = 0;
  for (XmlNode& c : node.children) below |= rewrite_scheme_elements(c, values);
  node.names_below |= below;
  return renamed | below;
}

// Rewrites the colours of a normalised tree in place; false, with the tree
// untouched, when only the text rewrite gives the exact result.
bool rewrite_colors_in_tree(XmlNode& root, const ColorMap& map, const ThemeColors& colors) {
  if (!tree_rewrite_is_exact(root, false)) return false;
  SchemeValues values;
  for (auto& [name, text] : scheme_color_edits(map, colors)) {
    // Read back, the attribute text is the value without its leading "#".
    auto value = unescape_xml(text);
    if (!value || !base::isValidUtf8(*value)) return false;
    values.emplace(std::move(name), std::move(*value));  // the first edit of a name wins, as in the text
  }
  rewrite_scheme_elements(root, values);
  return true;
}

RewrittenPart rewrite(std::string_view text, const ColorMap& map, const ThemeColors& colors) {
  RewrittenPart part;
  std::optional<XmlNode> root = parse_xml_part(text);
  if (root) {
    resolve_alternate_content(*root);
    if (rewrite_colors_in_tree(*root, map, colors)) {
      part.tree = std::move(root);
      return part;
    }
  }
  part.text = resolve_scheme_colors_in_xml(root ? write_xml_element(*root) : std::string(text), map, colors);
  part.tree = parse_xml_part(*part.text);
  return part;
}

}  // namespace

std::string resolve_scheme_colors_in_xml(std::string_view input, const ColorMap& map, const ThemeColors& colors) {
  std::string text(input);
  for (const auto& [name, hex] : scheme_color_edits(map, colors)) text = replace_scheme_color(text, name, hex);
  return text;
}

std::string normalize_and_resolve_part(std::string_view text, const ColorMap& map, const ThemeColors& colors) {
  return resolve_scheme_colors_in_xml(normalize_xml_part(text), map, colors);
}

RewrittenPart rewrite_part(std::string_view text, const ColorMap& map, const ThemeColors& colors) {
  return rewrite(text, map, colors);
}

std::optional<XmlNode> rewrite_part_tree(std::string_view text, const ColorMap& map, const ThemeColors& colors) {
  return rewrite(text, map, colors).tree;
}

}  // namespace pptd::convert
