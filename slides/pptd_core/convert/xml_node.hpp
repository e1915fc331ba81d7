#pragma once
// The element tree every converter reads parts through. Names are kept as
// written (prefix included); lookups compare local names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pptd::convert {

// An element's attributes in key order, byte-wise, each key once. Kept in one
// array: a part has hundreds of thousands of attributes, and a tree node per
// attribute made parsing mostly memory allocation.
class XmlAttributes {
 public:
  using value_type = std::pair<std::string, std::string>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  XmlAttributes() = default;
  // From pairs in any order; of a repeated key the first is kept.
  explicit XmlAttributes(std::vector<value_type> pairs);

  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  // Adds the pair unless the key is there already.
  std::pair<iterator, bool> emplace(std::string key, std::string value);
  std::string& operator[](std::string_view key);

  bool operator==(const XmlAttributes&) const = default;

 private:
  std::vector<value_type> items_;
};

struct XmlNode {
  std::string name;
  XmlAttributes attributes;
  std::string text;                               // direct character data, untrimmed
  std::vector<XmlNode> children;
  // One bit per local name found anywhere below (xml_name_mark), so that the
  // searches skip branches without the name: a part is searched many times
  // per slide, mostly for elements that sit in few places. parse_xml_part
  // fills it in; all bits set means "anything may be below". Code that
  // renames or adds elements of a parsed tree must add their marks to every
  // element above them.
  std::uint64_t names_below = ~std::uint64_t{0};

  // The document alone; names_below is an index of it.
  bool operator==(const XmlNode& o) const {
    return name == o.name && attributes == o.attributes && text == o.text && children == o.children;
  }
};

// The part of a name after its last ":".
std::string_view local_name(std::string_view name);

// The bit of XmlNode::names_below that stands for this local name. The names
// the converter searches for have a bit each; other names share the rest.
std::uint64_t xml_name_mark(std::string_view local);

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
