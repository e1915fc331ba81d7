#pragma once
// The element tree every converter reads parts through. Names are kept as
// written (prefix included); lookups compare local names.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pptd::convert {

// An element's attributes in key order, byte-wise, each key once. Kept in one
// heap block per element (none without attributes): a part has hundreds of
// thousands of attributes, and a pair of strings apiece made parsing mostly
// memory allocation and first touches of fresh memory. An attribute reads as
// views into the block, valid until the attributes change.
class XmlAttributes {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = XmlAttributes::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    struct pointer {
      value_type item;
      const value_type* operator->() const { return &item; }
    };

    const_iterator() = default;
    value_type operator*() const;
    pointer operator->() const { return {**this}; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    friend class XmlAttributes;
    explicit const_iterator(const char* at) : at_(at) {}
    const char* at_ = nullptr;
  };
  using iterator = const_iterator;

  XmlAttributes() = default;
  // From pairs in any order; of a repeated key the first is kept.
  explicit XmlAttributes(std::vector<std::pair<std::string, std::string>> pairs);
  // The same from views; sorts the list in place.
  static XmlAttributes from_views(std::vector<value_type>& pairs);
  XmlAttributes(const XmlAttributes& o);
  XmlAttributes(XmlAttributes&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  XmlAttributes& operator=(const XmlAttributes& o);
  XmlAttributes& operator=(XmlAttributes&& o) noexcept;
  ~XmlAttributes();

  bool empty() const { return block_ == nullptr; }
  std::size_t size() const;
  const_iterator begin() const;
  const_iterator end() const;

  const_iterator find(std::string_view key) const;
  // Adds the pair unless the key is there already.
  std::pair<const_iterator, bool> emplace(std::string_view key, std::string_view value);
  // Adds the pair, or gives the key this value.
  void set(std::string_view key, std::string_view value);

  bool operator==(const XmlAttributes& o) const;

 private:
  // A header (attribute count, block size: two uint32) and then, in key
  // order, key size and value size (uint32 each), key bytes, value bytes.
  char* block_ = nullptr;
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
