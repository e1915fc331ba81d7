#include "pptd_core/convert/xml_node.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/utf.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace pptd::convert {

namespace {

bool key_below(const XmlAttributes::value_type& item, std::string_view key) { return item.first < key; }

}  // namespace

XmlAttributes::XmlAttributes(std::vector<value_type> pairs) : items_(std::move(pairs)) {
  const auto key_order = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // An element has a handful of attributes, often in order already: a stable
  // insertion sort, without the buffer std::stable_sort allocates. Long lists
  // (only made-up parts have them) keep n log n.
  if (items_.size() > 16) std::stable_sort(items_.begin(), items_.end(), key_order);
  for (std::size_t i = 1; i < items_.size(); ++i) {
    if (!(items_[i].first < items_[i - 1].first)) continue;
    value_type item = std::move(items_[i]);
    std::size_t j = i;
    for (; j > 0 && item.first < items_[j - 1].first; --j) items_[j] = std::move(items_[j - 1]);
    items_[j] = std::move(item);
  }
  items_.erase(std::unique(items_.begin(), items_.end(),
                           [](const value_type& a, const value_type& b) { return a.first == b.first; }),
               items_.end());
}

namespace {

// Keys are unique: a short list is read straight through, comparing lengths
// first; a long one is searched by halves.
template <typename It>
It find_key(It begin, It end, std::string_view key) {
  if (end - begin <= 8) {
    for (It it = begin; it != end; ++it) {
      if (it->first.size() == key.size() && std::memcmp(it->first.data(), key.data(), key.size()) == 0) return it;
    }
    return end;
  }
  It it = std::lower_bound(begin, end, key, key_below);
  return it != end && it->first == key ? it : end;
}

}  // namespace

XmlAttributes::iterator XmlAttributes::find(std::string_view key) {
  return find_key(items_.begin(), items_.end(), key);
}

XmlAttributes::const_iterator XmlAttributes::find(std::string_view key) const {
  return find_key(items_.begin(), items_.end(), key);
}

std::pair<XmlAttributes::iterator, bool> XmlAttributes::emplace(std::string key, std::string value) {
  auto it = std::lower_bound(items_.begin(), items_.end(), key, key_below);
  if (it != items_.end() && it->first == key) return {it, false};
  return {items_.emplace(it, std::move(key), std::move(value)), true};
}

std::string& XmlAttributes::operator[](std::string_view key) {
  return emplace(std::string(key), std::string()).first->second;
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
  node.name = valid_text ? std::string(reader.name()) : base::sanitizeUtf8(reader.name());
  if (reader.attributes().empty()) return;
  std::vector<XmlAttributes::value_type> attributes;
  attributes.reserve(reader.attributes().size());
  for (const XmlRawAttribute& a : reader.attributes()) {
    if (!a.accepted || (!valid_text && !base::isValidUtf8(a.name))) continue;
    if (a.raw_value.find('&') == std::string_view::npos) {  // most values: the text as it stands
      if (!valid_text && !base::isValidUtf8(a.raw_value)) continue;
      attributes.emplace_back(std::string(a.name), std::string(a.raw_value));
      continue;
    }
    auto value = unescape_xml(a.raw_value);
    if (!value || !base::isValidUtf8(*value)) continue;
    attributes.emplace_back(std::string(a.name), std::move(*value));
  }
  if (!attributes.empty()) node.attributes = XmlAttributes(std::move(attributes));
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
