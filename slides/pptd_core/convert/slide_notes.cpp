#include "pptd_core/convert/slide_notes.hpp"

#include <vector>

#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert {
namespace {

// Text of the t elements in order; a line break between them keeps the words
// on either side apart. Gives false when there is no t at all.
bool collect_paragraph_text(const XmlNode& node, std::string& out, bool& pending_break) {
  bool any = false;
  for (const XmlNode& child : node.children) {
    std::string_view name = local_name(child.name);
    if (name == "t") {
      if (pending_break && !out.empty()) out += '\n';
      pending_break = false;
      out += child.text;
      any = true;
    } else if (name == "br") {
      pending_break = true;
    } else {
      any = collect_paragraph_text(child, out, pending_break) || any;
    }
  }
  return any;
}

}  // namespace

base::Result<std::optional<std::string>> read_slide_notes(const std::optional<std::string>& slide_rels_text,
                                                          const ZipArchive& archive, std::string_view slide_path) {
  using Notes = std::optional<std::string>;
  if (!slide_rels_text) return Notes();
  auto rels = parse_xml_part(*slide_rels_text);
  if (!rels) return Notes();
  const XmlNode* rel = nullptr;
  for (const XmlNode* r : find_descendants(*rels, "Relationship")) {
    auto type = node_attr(*r, "Type");
    constexpr std::string_view suffix = "/notesSlide";
    if (type && type->size() >= suffix.size() && type->substr(type->size() - suffix.size()) == suffix) {
      rel = r;
      break;
    }
  }
  if (!rel) return Notes();
  auto target = node_attr(*rel, "Target");
  if (!target) return Notes();
  std::string path = resolve_relationship_target(slide_path, *target);
  auto text = read_zip_part(archive, path);
  if (!text.ok()) return base::fail(text.error());
  if (!*text) return Notes();
  auto root = parse_xml_part(**text);
  if (!root) return Notes();
  std::vector<std::optional<std::string>> paragraphs;
  for (const XmlNode* p : find_descendants(*root, "p")) {
    std::string line;
    bool pending_break = false;
    if (!collect_paragraph_text(*p, line, pending_break)) {
      paragraphs.emplace_back();
      continue;
    }
    paragraphs.emplace_back(std::move(line));
  }
  while (!paragraphs.empty() && !paragraphs.back()) paragraphs.pop_back();
  std::string notes;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) notes += '\n';
    if (paragraphs[i]) notes += *paragraphs[i];
  }
  if (notes.empty()) return Notes();
  return Notes(std::move(notes));
}

}  // namespace pptd::convert
