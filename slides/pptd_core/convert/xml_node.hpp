#pragma once
// The element tree every converter reads parts through. Names are kept as
// written (prefix included); lookups compare local names.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pptd::convert {

struct XmlNode {
  std::string name;
  std::map<std::string, std::string, std::less<>> attributes;  // key order, byte-wise
  std::string text;                               // direct character data, untrimmed
  std::vector<XmlNode> children;

  bool operator==(const XmlNode&) const = default;
};

// The part of a name after its last ":".
std::string_view local_name(std::string_view name);

// The document element of a part, or none when the text is not well-formed
// or holds no element.
std::optional<XmlNode> parse_xml_part(std::string_view text);

// Exact key first, then the first key (in key order) whose local name matches.
std::optional<std::string_view> node_attr(const XmlNode& node, std::string_view name);
const XmlNode* find_child(const XmlNode& node, std::string_view name);
std::vector<const XmlNode*> find_children(const XmlNode& node, std::string_view name);
// Every element below node (not node itself) with that local name, depth first.
std::vector<const XmlNode*> find_descendants(const XmlNode& node, std::string_view name);
// The first entry of find_descendants, without building the list.
const XmlNode* find_descendant(const XmlNode& node, std::string_view name);

// The tree as text again: attributes in key order, an element's text before
// its children, empty elements closed with "/>".
std::string write_xml_element(const XmlNode& node);
// Text as write_xml_element writes it: "&", "<" and ">" escaped, and '"' in
// attribute values.
void append_xml_escaped(std::string& out, std::string_view s, bool attribute);

}  // namespace pptd::convert
