#include "pptd_core/convert/package_parts.hpp"

#include <algorithm>
#include <cstring>

#include "base/utf.hpp"
#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace pptd::convert {

namespace {

// How many bytes of text are c, eight at a time: every part read is counted.
std::uint64_t count_byte(std::string_view text, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t x = w ^ pattern;  // zero bytes where c is
    // The high bit of each byte set exactly where that byte of x is zero.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    n += ((zero >> 7) * kOnes) >> 56;  // one per byte: their sum in the top byte
  }
  for (; i < text.size(); ++i) n += text[i] == c;
  return n;
}

}  // namespace

std::uint64_t xml_part_cost(std::string_view text) {
  const std::uint64_t elements = count_byte(text, '<');
  return text.size() * kPartTextCopies + elements * kPartElementCost;
}

base::Result<std::optional<std::string>> read_zip_part(const ZipArchive& archive, std::string_view name) {
  ZipArchive::Read r = archive.read(name, kPartMemoryBudget / kPartTextCopies);
  if (r.status == ZipArchive::Status::Absent) return std::optional<std::string>();
  if (r.status == ZipArchive::Status::Encrypted) return base::fail(failed_to_read(name, kEncryptedEntry));
  if (r.status == ZipArchive::Status::Failed) {
    if (r.error == kEntryTooLarge) return base::fail(failed_to_read(name, kPartTooLarge));
    return base::fail(failed_to_read(name, r.error));
  }
  if (!base::isValidUtf8(r.bytes)) return base::fail(failed_to_read(name, kInvalidUtf8));
  // Every part is parsed into a tree that costs far more than its text: a
  // small file of empty elements must not take the machine's memory.
  if (xml_part_cost(r.bytes) > kPartMemoryBudget) return base::fail(failed_to_read(name, kPartTooLarge));
  return std::optional<std::string>(std::move(r.bytes));
}

base::Result<std::string> read_zip_part_bytes(const ZipArchive& archive, std::string_view name, std::uint64_t limit) {
  ZipArchive::Read r = archive.read(name, limit);
  if (r.status == ZipArchive::Status::Absent) return base::fail(missing_part(name));
  if (r.status == ZipArchive::Status::Encrypted) return base::fail(failed_to_read(name, kEncryptedEntry));
  if (r.status == ZipArchive::Status::Failed) {
    return base::fail(failed_to_read(name, r.error == kEntryTooLarge ? kPictureTooLarge : std::string_view(r.error)));
  }
  return std::move(r.bytes);
}

namespace {

// The local name for the streaming scans: after the first ":".
std::string_view after_first_colon(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

RelationshipMap scan_presentation_relationships(std::string_view text) {
  RelationshipMap map;
  XmlPullReader reader(text);
  while (true) {
    XmlEvent ev = reader.next();
    if (ev == XmlEvent::Eof || ev == XmlEvent::Error) break;
    if (ev != XmlEvent::Start && ev != XmlEvent::Empty) continue;
    if (after_first_colon(reader.name()) != "Relationship") continue;
    std::optional<std::string> id, target;
    for (const XmlRawAttribute& a : reader.attributes()) {
      if (!a.accepted) continue;
      std::string_view local = after_first_colon(a.name);
      if (local != "Id" && local != "Target") continue;
      // Values are unescaped, so a target holding "&amp;" names the part "&".
      auto value = unescape_xml(a.raw_value);
      if (!value || !base::isValidUtf8(*value)) continue;
      (local == "Id" ? id : target) = std::move(*value);
    }
    if (id && target) map[*id] = *target;
  }
  return map;
}

std::string slide_part_path(std::string_view target) {
  if (target.substr(0, 1) == "/") return resolve_relationship_target("", target);
  if (target.substr(0, 4) == "ppt/") return std::string(target);
  return "ppt/" + std::string(target);
}

std::string rels_part_path(std::string_view part_path) {
  std::size_t slash = part_path.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : part_path.substr(0, slash);
  std::string_view file = slash == std::string_view::npos ? part_path : part_path.substr(slash + 1);
  return std::string(folder) + "/_rels/" + std::string(file) + ".rels";
}

RelationshipMap read_relationships(const std::optional<std::string>& text) {
  RelationshipMap map;
  if (!text) return map;
  auto root = parse_xml_part(*text);
  if (!root) return map;
  for (const XmlNode* r : find_descendants(*root, "Relationship")) {
    auto id = node_attr(*r, "Id");
    auto target = node_attr(*r, "Target");
    if (id && target) map[std::string(*id)] = std::string(*target);
  }
  return map;
}

std::optional<std::string> find_relationship_target(std::string_view rels_text, std::string_view type_suffix) {
  auto root = parse_xml_part(rels_text);
  if (!root) return std::nullopt;
  for (const XmlNode* r : find_descendants(*root, "Relationship")) {
    auto type = node_attr(*r, "Type");
    if (!type || type->size() < type_suffix.size() || type->substr(type->size() - type_suffix.size()) != type_suffix) {
      continue;
    }
    if (auto target = node_attr(*r, "Target")) return std::string(*target);
  }
  return std::nullopt;
}

std::string resolve_relationship_target(std::string_view owner_path, std::string_view target) {
  std::vector<std::string_view> segments;
  // An absolute target starts at the package root, not at the owner's folder.
  if (target.substr(0, 1) != "/") {
    std::size_t slash = owner_path.rfind('/');
    if (slash != std::string_view::npos) {
      std::string_view folder = owner_path.substr(0, slash);
      std::size_t start = 0;
      while (true) {
        std::size_t s = folder.find('/', start);
        segments.push_back(folder.substr(start, s == std::string_view::npos ? std::string_view::npos : s - start));
        if (s == std::string_view::npos) break;
        start = s + 1;
      }
    }
  }
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t s = target.find('/', start);
    std::string_view piece = target.substr(start, s == std::string_view::npos ? std::string_view::npos : s - start);
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!piece.empty() && piece != ".") {
      segments.push_back(piece);
    }
    if (s == std::string_view::npos) break;
    start = s + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  return out;
}

std::optional<std::string> find_master_path(std::string_view layout_rels_text, std::string_view layout_path) {
  auto target = find_relationship_target(layout_rels_text, "/slideMaster");
  if (!target) return std::nullopt;
  return resolve_relationship_target(layout_path, *target);
}

}  // namespace pptd::convert
