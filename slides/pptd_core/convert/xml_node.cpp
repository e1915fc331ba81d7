#include "pptd_core/convert/xml_node.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "base/utf.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace pptd::convert {

namespace {

void store32(char* p, std::size_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  std::memcpy(p, &u, sizeof u);
}

}  // namespace

std::size_t XmlAttributes::block_size(const char* block) { return block ? load32(block + 4) : 0; }

char* XmlAttributes::pack(const XmlAttributes::value_type* items, std::size_t n) {
  if (n == 0) return nullptr;
  std::size_t bytes = kHeader;
  for (std::size_t i = 0; i < n; ++i) bytes += kEntryHead + items[i].first.size() + items[i].second.size();
  // Parts are far smaller; a block this large cannot be described, so fail loudly.
  if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("element attributes over 4 GiB");
  char* block = new char[bytes];
  store32(block, n);
  store32(block + 4, bytes);
  char* at = block + kHeader;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [key, value] = items[i];
    store32(at, key.size());
    store32(at + 4, value.size());
    at += kEntryHead;
    if (!key.empty()) std::memcpy(at, key.data(), key.size());
    at += key.size();
    if (!value.empty()) std::memcpy(at, value.data(), value.size());
    at += value.size();
  }
  return block;
}

char* XmlAttributes::copy_block(const char* block) {
  if (!block) return nullptr;
  const std::size_t bytes = block_size(block);
  char* copy = new char[bytes];
  std::memcpy(copy, block, bytes);
  return copy;
}

XmlAttributes::XmlAttributes(std::vector<std::pair<std::string, std::string>> pairs) {
  std::vector<value_type> views;
  views.reserve(pairs.size());
  for (const auto& [k, v] : pairs) views.emplace_back(k, v);
  *this = from_views(views);
}

XmlAttributes XmlAttributes::from_views(std::vector<value_type>& items) {
  const auto key_order = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // An element has a handful of attributes, often in order already: a stable
  // insertion sort. Long lists (only made-up parts have them) keep n log n.
  if (items.size() > 16) std::stable_sort(items.begin(), items.end(), key_order);
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!(items[i].first < items[i - 1].first)) continue;
    const value_type item = items[i];
    std::size_t j = i;
    for (; j > 0 && item.first < items[j - 1].first; --j) items[j] = items[j - 1];
    items[j] = item;
  }
  items.erase(std::unique(items.begin(), items.end(),
                          [](const value_type& a, const value_type& b) { return a.first == b.first; }),
              items.end());
  XmlAttributes out;
  out.block_ = pack(items.data(), items.size());
  return out;
}

XmlAttributes::XmlAttributes(const XmlAttributes& o) : block_(copy_block(o.block_)) {}

XmlAttributes& XmlAttributes::operator=(const XmlAttributes& o) {
  if (this != &o) {
    char* copy = copy_block(o.block_);
    delete[] block_;
    block_ = copy;
  }
  return *this;
}

XmlAttributes& XmlAttributes::operator=(XmlAttributes&& o) noexcept {
  if (this != &o) {
    delete[] block_;
    block_ = std::exchange(o.block_, nullptr);
  }
  return *this;
}

XmlAttributes::~XmlAttributes() { delete[] block_; }

std::pair<XmlAttributes::const_iterator, bool> XmlAttributes::emplace(std::string_view key, std::string_view value) {
  if (const_iterator it = find(key); it != end()) return {it, false};
  set(key, value);
  return {find(key), true};
}

void XmlAttributes::set(std::string_view key, std::string_view value) {
  std::vector<value_type> items;
  items.reserve(size() + 1);
  bool placed = false;
  for (const value_type& item : *this) {
    if (!placed && !(item.first < key)) {
      placed = true;
      items.emplace_back(key, value);
      if (item.first == key) continue;
    }
    items.push_back(item);
  }
  if (!placed) items.emplace_back(key, value);
  // The new block is made before the old one (which the views may point into) goes.
  char* block = pack(items.data(), items.size());
  delete[] block_;
  block_ = block;
}

bool XmlAttributes::operator==(const XmlAttributes& o) const {
  // Both are in key order with each key once, so equal lists are equal bytes.
  const std::size_t bytes = block_size(block_);
  return bytes == block_size(o.block_) && (bytes == 0 || std::memcmp(block_, o.block_, bytes) == 0);
}

void XmlString::set_heap(char* p, std::size_t size, std::size_t capacity) {
  const auto n = static_cast<std::uint32_t>(size);
  const auto c = static_cast<std::uint32_t>(capacity) | kHeapBit;
  std::memcpy(bytes_, &p, sizeof p);
  std::memcpy(bytes_ + 8, &n, sizeof n);
  std::memcpy(bytes_ + 12, &c, sizeof c);
}

namespace {

// Parts are at most 1 GiB; a longer string cannot be described, so fail loudly.
void check_length(std::size_t n) {
  if (n >= 0x80000000u) throw std::length_error("part string over 2 GiB");
}

}  // namespace

void XmlString::assign_new(std::string_view s) {
  if (s.size() <= kInline) {
    if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
    bytes_[kInline] = static_cast<char>(kInline - s.size());
    return;
  }
  check_length(s.size());
  char* p = new char[s.size()];
  std::memcpy(p, s.data(), s.size());
  set_heap(p, s.size(), s.size());
}

XmlString& XmlString::operator=(std::string_view s) {
  if (on_heap() && s.size() <= heap_capacity()) {  // the block has room
    if (!s.empty()) std::memmove(heap_data(), s.data(), s.size());
    set_heap(heap_data(), s.size(), heap_capacity());
    return *this;
  }
  XmlString copy(s);  // s may lie in this string
  release();
  std::memcpy(bytes_, copy.bytes_, sizeof bytes_);
  copy.clear_inline();
  return *this;
}

XmlString& XmlString::operator+=(std::string_view s) {
  const std::size_t n = size(), total = n + s.size();
  if (s.empty()) return *this;
  if (!on_heap() && total <= kInline) {
    std::memmove(bytes_ + n, s.data(), s.size());
    bytes_[kInline] = static_cast<char>(kInline - total);
    return *this;
  }
  if (on_heap() && total <= heap_capacity()) {
    std::memmove(heap_data() + n, s.data(), s.size());
    set_heap(heap_data(), total, heap_capacity());
    return *this;
  }
  // Text arrives in pieces (runs between references): the room doubles.
  check_length(total);
  const std::size_t capacity = std::min<std::size_t>(std::max<std::size_t>({total, 2 * n, 32}), 0x7fffffffu);
  char* p = new char[capacity];
  std::memcpy(p, data(), n);
  std::memcpy(p + n, s.data(), s.size());
  release();
  set_heap(p, total, capacity);
  return *this;
}

XmlString& XmlString::replace(std::size_t at, std::size_t count, std::string_view with) {
  std::string out(view());
  out.replace(at, count, with);
  return *this = std::string_view(out);
}

std::string name_prefix(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

XmlNode xml_element(std::string name, std::vector<std::pair<std::string, std::string>> attributes,
                    std::vector<XmlNode> children) {
  XmlNode n;
  n.name = std::move(name);
  n.attributes = XmlAttributes(std::move(attributes));
  n.children = std::move(children);
  return n;
}

std::string_view local_name(std::string_view name) {
  // A plain loop: names are short, and every element of a part comes through here.
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == ':') return name.substr(i + 1);
  }
  return name;
}

namespace {

// The names the converter searches parts for, each with a bit of its own.
constexpr std::string_view kMarkedNames[] = {
    "sp",        "ph",          "cNvPr",       "txBody",     "t",         "pic",         "graphicFrame", "cxnSp",
    "grpSp",     "bodyPr",      "tbl",         "chart",      "blip",      "blipFill",    "xfrm",         "spTree",
    "alpha",     "alphaMod",    "alphaModFix", "srgbClr",    "sysClr",    "schemeClr",   "custGeom",     "path",
    "gd",        "gs",          "gsLst",       "gradFill",   "outerShdw", "lstStyle",    "fontRef",      "cNvSpPr",
    "srcRect",   "graphicData", "bg",          "txStyles",   "spDef",     "p",           "rPr",          "Relationship",
    "latin",     "solidFill",   "noFill",      "pattFill",   "grpFill",   "tblGrid",     "overrideClrMapping", "clrMap",
    "AlternateContent",
};
constexpr std::size_t kMarked = std::size(kMarkedNames);
constexpr std::size_t kShared = 64 - kMarked;  // bits the other names share
static_assert(kMarked <= 56);

// From the length and three letters: enough to spread the marked names, and
// cheap, since every element of a part is hashed.
constexpr std::uint32_t name_hash(std::string_view s) {
  if (s.empty()) return 0;
  const auto at = [&s](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  return (static_cast<std::uint32_t>(s.size()) * 2654435761u) ^ (at(0) * 40503u) ^ (at(s.size() - 1) * 9973u) ^
         (at(s.size() / 2) * 131u);
}

constexpr std::size_t kSlots = 256;  // open addressing over the marked names, -1 for a free slot
constexpr std::array<std::int8_t, kSlots> kSlotMarks = [] {
  std::array<std::int8_t, kSlots> slots{};
  for (auto& s : slots) s = -1;
  for (std::size_t i = 0; i < kMarked; ++i) {
    std::size_t at = name_hash(kMarkedNames[i]) % kSlots;
    while (slots[at] >= 0) at = (at + 1) % kSlots;
    slots[at] = static_cast<std::int8_t>(i);
  }
  return slots;
}();

}  // namespace

std::uint64_t xml_name_mark(std::string_view local) {
  const std::uint32_t h = name_hash(local);
  for (std::size_t at = h % kSlots; kSlotMarks[at] >= 0; at = (at + 1) % kSlots) {
    const std::string_view marked = kMarkedNames[kSlotMarks[at]];
    if (marked.size() == local.size() && std::memcmp(marked.data(), local.data(), local.size()) == 0) {
      return std::uint64_t{1} << kSlotMarks[at];
    }
  }
  return std::uint64_t{1} << (kMarked + h % kShared);
}

namespace {

constexpr std::size_t kMaxDepth = 512;

// Fills a node made in place, so that it is not moved once more. valid_text:
// the whole part is UTF-8, and so is every name and value cut from it at
// ASCII delimiters, unless a reference made it.
void fill_node(XmlNode& node, const XmlPullReader& reader, bool valid_text) {
  node.names_below = 0;
  if (valid_text) node.name = reader.name();
  else node.name = base::sanitizeUtf8(reader.name());
  if (reader.attributes().empty()) return;
  // Views of the reader's text, or of values unescaped here; the lists are
  // kept across elements, so that a part's attributes allocate nothing but
  // their blocks. unescaped never grows past its reserve, keeping its views.
  thread_local std::vector<XmlAttributes::value_type> attributes;
  thread_local std::vector<std::string> unescaped;
  attributes.clear();
  unescaped.clear();
  unescaped.reserve(reader.attributes().size());
  for (const XmlRawAttribute& a : reader.attributes()) {
    if (!a.accepted || (!valid_text && !base::isValidUtf8(a.name))) continue;
    if (a.raw_value.find('&') == std::string_view::npos) {  // most values: the text as it stands
      if (!valid_text && !base::isValidUtf8(a.raw_value)) continue;
      attributes.emplace_back(a.name, a.raw_value);
      continue;
    }
    auto value = unescape_xml(a.raw_value);
    if (!value || !base::isValidUtf8(*value)) continue;
    attributes.emplace_back(a.name, unescaped.emplace_back(std::move(*value)));
  }
  if (!attributes.empty()) node.attributes = XmlAttributes::from_views(attributes);
}

// local_name(qualified) == name, without scanning the whole name for its last
// colon: the walks below test every element of a part, many times per slide.
bool has_local_name(std::string_view qualified, std::string_view name) {
  if (qualified.size() < name.size()) return false;
  const std::size_t head = qualified.size() - name.size();
  // Backwards, byte by byte: names that differ mostly differ in their last letters.
  for (std::size_t i = name.size(); i-- > 0;) {
    if (qualified[head + i] != name[i]) return false;
  }
  if (head != 0 && qualified[head - 1] != ':') return false;
  return name.find(':') == std::string_view::npos;
}

// Both walks enter only branches whose marks hold the name's.
void collect(const XmlNode& node, std::string_view name, std::uint64_t mark, std::vector<const XmlNode*>& out) {
  for (const XmlNode& c : node.children) {
    if (has_local_name(c.name, name)) out.push_back(&c);
    if (c.names_below & mark) collect(c, name, mark, out);
  }
}

const XmlNode* first_below(const XmlNode& node, std::string_view name, std::uint64_t mark) {
  for (const XmlNode& c : node.children) {
    if (has_local_name(c.name, name)) return &c;
    if (c.names_below & mark) {
      if (const XmlNode* d = first_below(c, name, mark)) return d;
    }
  }
  return nullptr;
}

// The marks of what is below a finished element.
std::uint64_t marks_of(const std::vector<XmlNode>& children) {
  std::uint64_t marks = 0;
  for (const XmlNode& c : children) marks |= c.names_below | xml_name_mark(local_name(c.name));
  return marks;
}

void write(const XmlNode& n, std::string& out) {
  out += '<';
  out += n.name;
  for (const auto& [k, v] : n.attributes) {
    out += ' ';
    out += k;
    out += "=\"";
    append_xml_escaped(out, v, true);
    out += '"';
  }
  if (n.children.empty() && n.text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  append_xml_escaped(out, n.text, false);
  for (const XmlNode& c : n.children) write(c, out);
  out += "</";
  out += n.name;
  out += '>';
}

}  // namespace

std::optional<XmlNode> parse_xml_part(std::string_view text) {
  XmlPullReader reader(text);
  const bool valid_text = base::isValidUtf8(text);
  // The open elements, and the finished children of all of them in one list
  // (an open element's from its mark on): each children list is made once at
  // its final size instead of growing child by child.
  std::vector<XmlNode> open(1);
  std::vector<std::size_t> marks(1, 0);
  std::vector<XmlNode> finished;
  while (true) {
    switch (reader.next()) {
      case XmlEvent::Start:
        // Deeper trees than this are not office documents; refusing them keeps
        // every recursive walk within the stack.
        if (open.size() > kMaxDepth) return std::nullopt;
        fill_node(open.emplace_back(), reader, valid_text);
        marks.push_back(finished.size());
        break;
      case XmlEvent::End: {
        if (open.size() < 2) return std::nullopt;
        XmlNode& done = open.back();
        const auto first = finished.begin() + static_cast<std::ptrdiff_t>(marks.back());
        marks.pop_back();
        done.children.assign(std::make_move_iterator(first), std::make_move_iterator(finished.end()));
        finished.erase(first, finished.end());
        done.names_below = marks_of(done.children);
        finished.push_back(std::move(done));
        open.pop_back();
        break;
      }
      case XmlEvent::Empty: fill_node(finished.emplace_back(), reader, valid_text); break;
      case XmlEvent::Text:
      case XmlEvent::CData:
        if (valid_text || base::isValidUtf8(reader.content())) open.back().text += reader.content();
        break;
      case XmlEvent::Reference:
        if (auto r = resolve_xml_reference(reader.name())) open.back().text += *r;
        break;
      case XmlEvent::Eof: {
        if (open.size() != 1 || finished.empty()) return std::nullopt;
        return std::move(finished.front());
      }
      case XmlEvent::Error: return std::nullopt;
      default: break;
    }
  }
}

std::optional<std::string_view> node_attr(const XmlNode& node, std::string_view name) {
  auto it = node.attributes.find(name);
  if (it != node.attributes.end()) return std::string_view(it->second);
  for (const auto& [k, v] : node.attributes) {
    if (local_name(k) == name) return std::string_view(v);
  }
  return std::nullopt;
}

const XmlNode* find_child(const XmlNode& node, std::string_view name) {
  for (const XmlNode& c : node.children) {
    if (has_local_name(c.name, name)) return &c;
  }
  return nullptr;
}

std::vector<const XmlNode*> find_children(const XmlNode& node, std::string_view name) {
  std::vector<const XmlNode*> out;
  for (const XmlNode& c : node.children) {
    if (has_local_name(c.name, name)) out.push_back(&c);
  }
  return out;
}

std::vector<const XmlNode*> find_descendants(const XmlNode& node, std::string_view name) {
  std::vector<const XmlNode*> out;
  const std::uint64_t mark = xml_name_mark(name);
  if (node.names_below & mark) collect(node, name, mark, out);
  return out;
}

const XmlNode* find_descendant(const XmlNode& node, std::string_view name) {
  const std::uint64_t mark = xml_name_mark(name);
  return node.names_below & mark ? first_below(node, name, mark) : nullptr;
}

// Runs without a character to escape are copied whole.
void append_xml_escaped(std::string& out, std::string_view s, bool attribute) {
  const std::string_view specials = attribute ? "&<>\"" : "&<>";
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find_first_of(specials, from);
    if (at == std::string_view::npos) {
      out.append(s.substr(from));
      return;
    }
    out.append(s.substr(from, at - from));
    switch (s[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += "&quot;"; break;
    }
    from = at + 1;
  }
}

std::string write_xml_element(const XmlNode& node) {
  std::string out;
  out.reserve(4096);
  write(node, out);
  return out;
}

}  // namespace pptd::convert
