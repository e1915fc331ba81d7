#pragma once
// The element tree every converter reads parts through. Names are kept as
// written (prefix included); lookups compare local names.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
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
    value_type operator*() const {
      const char* bytes = at_ + kEntryHead;
      const std::size_t key = load32(at_);
      return {std::string_view(bytes, key), std::string_view(bytes + key, load32(at_ + 4))};
    }
    pointer operator->() const { return {**this}; }
    const_iterator& operator++() {
      at_ += kEntryHead + load32(at_) + load32(at_ + 4);
      return *this;
    }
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
  std::size_t size() const { return block_ ? load32(block_) : 0; }
  const_iterator begin() const { return const_iterator(block_ ? block_ + kHeader : nullptr); }
  const_iterator end() const { return const_iterator(block_ ? block_ + load32(block_ + 4) : nullptr); }

  // Keys are unique and few: read straight through, comparing sizes first.
  const_iterator find(std::string_view key) const {
    const const_iterator stop = end();
    for (const_iterator it = begin(); it != stop; ++it) {
      if (load32(it.at_) == key.size() && std::memcmp(it.at_ + kEntryHead, key.data(), key.size()) == 0) return it;
    }
    return stop;
  }
  // Adds the pair unless the key is there already.
  std::pair<const_iterator, bool> emplace(std::string_view key, std::string_view value);
  // Adds the pair, or gives the key this value.
  void set(std::string_view key, std::string_view value);

  bool operator==(const XmlAttributes& o) const;

 private:
  // A header (attribute count, block size: two uint32) and then, in key
  // order, key size and value size (uint32 each), key bytes, value bytes.
  static constexpr std::size_t kHeader = 8;
  static constexpr std::size_t kEntryHead = 8;
  static std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static std::size_t block_size(const char* block);
  static char* pack(const value_type* items, std::size_t n);  // sorted, unique; none for none
  static char* copy_block(const char* block);

  char* block_ = nullptr;
};

// A name or text of a parsed part in sixteen bytes: up to fifteen bytes in
// place (nearly every name and most texts), longer ones on the heap. Half a
// std::string: a part has hundreds of thousands of elements, and the bytes of
// their nodes are most of what a slide's tree first-touches.
class XmlString {
 public:
  XmlString() { clear_inline(); }
  XmlString(std::string_view s) { assign_new(s); }
  XmlString(const char* s) : XmlString(std::string_view(s)) {}
  XmlString(const std::string& s) : XmlString(std::string_view(s)) {}
  XmlString(const XmlString& o) : XmlString(o.view()) {}
  XmlString(XmlString&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.clear_inline();
  }
  XmlString& operator=(const XmlString& o) { return *this = o.view(); }
  XmlString& operator=(XmlString&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);
      o.clear_inline();
    }
    return *this;
  }
  XmlString& operator=(std::string_view s);
  XmlString& operator=(const std::string& s) { return *this = std::string_view(s); }
  XmlString& operator=(const char* s) { return *this = std::string_view(s); }
  ~XmlString() { release(); }

  const char* data() const { return on_heap() ? heap_data() : bytes_; }
  std::size_t size() const { return on_heap() ? heap_size() : kInline - static_cast<std::size_t>(bytes_[kInline]); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  XmlString& operator+=(std::string_view s);
  // The std::string edits the converter makes of names.
  XmlString& replace(std::size_t at, std::size_t count, std::string_view with);
  std::string_view substr(std::size_t at, std::size_t count = std::string_view::npos) const {
    return view().substr(at, count);
  }
  int compare(std::size_t at, std::size_t count, std::string_view s) const { return view().compare(at, count, s); }
  std::size_t find(std::string_view s, std::size_t from = 0) const { return view().find(s, from); }
  std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
  std::size_t find_first_not_of(std::string_view s, std::size_t from = 0) const {
    return view().find_first_not_of(s, from);
  }

  friend bool operator==(const XmlString& a, const XmlString& b) { return a.view() == b.view(); }
  friend bool operator==(const XmlString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const XmlString& a, const std::string& b) { return a.view() == std::string_view(b); }
  friend bool operator==(const XmlString& a, const char* b) { return a.view() == std::string_view(b); }
  friend auto operator<=>(const XmlString& a, const XmlString& b) { return a.view() <=> b.view(); }
  friend std::string operator+(const XmlString& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(std::string_view a, const XmlString& b) { return std::string(a).append(b.view()); }
  friend std::ostream& operator<<(std::ostream& out, const XmlString& s) { return out << s.view(); }

 private:
  // In place: the bytes, then in the last byte kInline minus the size. On the
  // heap: the pointer, the size (uint32) and the capacity (uint32, top bit set,
  // which sets the last byte's top bit on a little-endian machine).
  static constexpr std::size_t kInline = 15;
  static constexpr std::uint32_t kHeapBit = 0x80000000u;

  bool on_heap() const { return (static_cast<unsigned char>(bytes_[kInline]) & 0x80) != 0; }
  char* heap_data() const {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const {
    std::uint32_t n;
    std::memcpy(&n, bytes_ + 8, sizeof n);
    return n;
  }
  std::size_t heap_capacity() const {
    std::uint32_t n;
    std::memcpy(&n, bytes_ + 12, sizeof n);
    return n & ~kHeapBit;
  }
  void set_heap(char* p, std::size_t size, std::size_t capacity);
  void clear_inline() {
    bytes_[0] = 0;
    bytes_[kInline] = static_cast<char>(kInline);
  }
  void release() {
    if (on_heap()) delete[] heap_data();
  }
  void assign_new(std::string_view s);  // over no storage

  char bytes_[16];
};
static_assert(sizeof(XmlString) == 16);
static_assert(std::endian::native == std::endian::little);

struct XmlNode {
  XmlString name;
  XmlAttributes attributes;
  XmlString text;                                 // direct character data, untrimmed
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
// The part of a name up to and with its last ":"; empty without one.
std::string name_prefix(std::string_view name);
// A new element, for parts the converter writes itself.
XmlNode xml_element(std::string name, std::vector<std::pair<std::string, std::string>> attributes = {},
                    std::vector<XmlNode> children = {});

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
